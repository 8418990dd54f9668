// A small bounded executor: a fixed number of named worker threads and a
// queue of bounded length. Work that pages (or the tray) start runs here, so
// that however often it is asked for, the number of threads stays the same.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/result.hpp"

namespace kestrune::support {

// The failure text of a submit while the queue is full.
inline constexpr const char* executor_full_text = "too many tasks are waiting";

class Executor {
public:
    // `workers` threads named "<name>-1", "<name>-2"… start with the first
    // submit; at most `capacity` tasks wait for a free worker.
    Executor(std::string name, std::size_t workers, std::size_t capacity);
    // Stops taking tasks, drops those still waiting (they never run), lets
    // running ones finish and joins the workers.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Queues a task and returns at once. Fails without running or keeping the
    // task when `capacity` tasks already wait ("too many tasks are waiting"),
    // after shutdown, or when a worker thread cannot be started. A task must
    // not throw.
    support::Status submit(std::function<void()> task);

    // Threads started so far (0 until the first submit, then `workers`).
    std::size_t thread_count() const;
    // Tasks waiting for a worker (not those running).
    std::size_t waiting() const;

private:
    void work();
    support::Status start_workers();  // with mutex_ held

    const std::string name_;
    const std::size_t worker_count_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace kestrune::support
