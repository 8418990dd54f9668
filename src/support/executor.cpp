/*
 * Runs submitted tasks on a limited set of threads fed from one first-in, first-out queue.
 * submit() starts the threads when needed, queues the task and wakes a worker; work() takes tasks
 * until the destructor sets stopping_. One mutex guards the queue, the threads and the flag.
 */
#include "support/executor.hpp"

#include <system_error>

#include "support/thread.hpp"

namespace kestrune::support {

Executor::Executor(std::string name, std::size_t workers, std::size_t capacity)
    : name_(std::move(name)), worker_count_(workers == 0 ? 1 : workers), capacity_(capacity) {}

Executor::~Executor() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
        // Taken out so that the joins below run without the mutex, which a worker needs to wake up
        // and see stopping_.
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& thread : threads) thread.join();
}

support::Status Executor::start_workers() {
    try {
        // Counts from the threads already there, so a later submit tries again to start those that
        // failed.
        while (threads_.size() < worker_count_) {
            const std::string thread_name = name_ + "-" + std::to_string(threads_.size() + 1);
            threads_.emplace_back([this, thread_name] {
                set_current_thread_name(thread_name);
                work();
            });
        }
        return {};
    } catch (const std::system_error& error) {
        // The workers that did start serve the queue.
        if (!threads_.empty()) return {};
        return support::fail(error.what());
    }
}

support::Status Executor::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return support::fail("the executor has stopped");
        if (queue_.size() >= capacity_) return support::fail(executor_full_text);
        if (auto started = start_workers(); !started) return started;
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return {};
}

void Executor::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tested before the queue is touched, so no further task starts once shutdown has
            // begun.
            if (stopping_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs with the mutex released: other workers go on, and a task may itself submit.
        task();
    }
}

std::size_t Executor::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

std::size_t Executor::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace kestrune::support
