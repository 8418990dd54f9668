// Wakes a thread that sleeps until a deadline: a worker loop with nothing to
// do until its next due time sleeps that long instead of waking every second
// to look at a flag.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kestrune::support {

class Doorbell {
public:
    // Wakes the waiter now, or makes its next wait return at once.
    void ring() {
        {
            std::lock_guard lock(mutex_);
            rung_ = true;
        }
        rang_.notify_all();
    }

    // Sleeps until the bell rings; a ring is used up.
    void wait() {
        std::unique_lock lock(mutex_);
        rang_.wait(lock, [this] { return rung_; });
        rung_ = false;
    }

    // Sleeps until the bell rings or `deadline` passes; a ring is used up.
    void wait_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        rang_.wait_until(lock, deadline, [this] { return rung_; });
        rung_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable rang_;
    bool rung_ = false;
};

}  // namespace kestrune::support
