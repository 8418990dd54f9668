#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "support/executor.hpp"
#include "support/thread.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

// Holds every task that enters it until opened.
class Gate {
public:
    void pass() {
        std::unique_lock lock(mutex_);
        ++inside_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait_inside(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return inside_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0;
    bool open_ = false;
};

TEST(Executor, NoThreadsUntilTheFirstTask) {
    support::Executor executor("idle", 2, 4);
    EXPECT_EQ(executor.thread_count(), 0u);
}

TEST(Executor, FixedWorkersBoundedQueueAndAFullQueueRefusesAtOnce) {
    Gate gate;  // outlives the executor, whose workers may wait in it
    support::Executor executor("bounded", 2, 3);
    // Opened on every way out, so a failed assertion cannot leave the workers stuck.
    struct Opener {
        Gate& gate;
        ~Opener() { gate.open(); }
    } opener{gate};
    std::atomic<int> ran{0};
    std::mutex names_mutex;
    std::set<std::string> names;
    auto task = [&] {
        {
            std::lock_guard lock(names_mutex);
            names.insert(support::current_thread_name());
        }
        gate.pass();
        ++ran;
    };
    // Two tasks occupy both workers, three more wait, the sixth is refused.
    ASSERT_TRUE(executor.submit(task));
    ASSERT_TRUE(executor.submit(task));
    ASSERT_TRUE(gate.wait_inside(2));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(executor.submit(task)) << i;
    EXPECT_EQ(executor.waiting(), 3u);
    bool refused_ran = false;
    const auto refused = executor.submit([&] { refused_ran = true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "too many tasks are waiting");
    EXPECT_EQ(executor.thread_count(), 2u);

    gate.open();
    for (int i = 0; i < 1000 && ran.load() < 5; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ran.load(), 5);
    EXPECT_FALSE(refused_ran);
    EXPECT_EQ(names, (std::set<std::string>{"bounded-1", "bounded-2"}));
    // Room again once the queue has drained.
    EXPECT_TRUE(executor.submit([] {}));
    EXPECT_EQ(executor.thread_count(), 2u);
}

TEST(Executor, ShutdownDropsWaitingTasksAndJoinsTheWorkers) {
    std::atomic<int> ran{0};
    Gate gate;
    std::thread opener;
    {
        support::Executor executor("stopping", 1, 4);
        ASSERT_TRUE(executor.submit([&] {
            gate.pass();
            ++ran;
        }));
        ASSERT_TRUE(gate.wait_inside(1));
        ASSERT_TRUE(executor.submit([&] { ran += 100; }));  // waits: dropped at shutdown
        opener = std::thread([&] {
            std::this_thread::sleep_for(50ms);
            gate.open();
        });
    }  // the destructor waits for the running task, not for the waiting one
    opener.join();
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace kestrune
