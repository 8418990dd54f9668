// Work posted to the GTK main thread runs only there, inside the main loop:
// it waits for the loop before it runs, and once the loop has ended it is
// failed instead of running on the caller's thread. GLib only, no display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "linux/gtk/main_thread.hpp"

namespace {

using namespace std::chrono_literals;
using kestrune::gtk::invoke_on_main;
using Answer = std::expected<std::thread::id, std::string>;

// Iterates the default context, as the main loop does, until `done`.
void run_loop_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

// Tests run in this order: the loop's end cannot be undone in a process.
TEST(MainThread, WorkFromAWorkerWaitsForTheLoopAndRunsOnTheMainThread) {
    kestrune::gtk::mark_main_thread();
    const auto main_id = std::this_thread::get_id();
    EXPECT_EQ(invoke_on_main([] { return 7; }), 7);  // inline on the main thread

    // Before the loop runs, the worker's call waits: it is not run on the worker.
    auto worker = std::async(std::launch::async,
                             [] { return invoke_on_main([]() -> Answer { return std::this_thread::get_id(); }); });
    EXPECT_EQ(worker.wait_for(200ms), std::future_status::timeout);
    run_loop_until([&] { return worker.wait_for(0ms) == std::future_status::ready; });
    const Answer ran_on = worker.get();
    ASSERT_TRUE(ran_on);
    EXPECT_EQ(*ran_on, main_id);
}

TEST(MainThread, OnceTheLoopHasEndedWorkIsFailedNotRun) {
    kestrune::gtk::mark_main_thread();
    std::atomic<int> ran{0};
    // Posted while the loop still lives, never run before it ends.
    auto waiting = std::async(std::launch::async, [&] {
        return invoke_on_main([&]() -> Answer {
            ++ran;
            return std::this_thread::get_id();
        });
    });
    ASSERT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    kestrune::gtk::mark_main_loop_ended();
    const Answer dropped = waiting.get();
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error(), kestrune::gtk::loop_ended_text);

    // Later calls fail at once; results without a failure text are empty.
    auto later = std::async(std::launch::async, [&] {
        const Answer answer = invoke_on_main([&]() -> Answer {
            ++ran;
            return std::this_thread::get_id();
        });
        const bool flag = invoke_on_main([&] {
            ++ran;
            return true;
        });
        return std::make_pair(answer, flag);
    });
    const auto [answer, flag] = later.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), kestrune::gtk::loop_ended_text);
    EXPECT_FALSE(flag);
    // Nothing is left for a context iteration to run, on any thread.
    while (g_main_context_iteration(nullptr, FALSE)) {}
    EXPECT_EQ(ran.load(), 0);
}

}  // namespace
