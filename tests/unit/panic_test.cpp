#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "app/panic.hpp"
#include "fake/test_app.hpp"
#include "support/thread.hpp"

namespace kestrune {
namespace {

using fake::TestApp;

class PanicLogger : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    TestApp t;
};

TEST_F(PanicLogger, UncaughtExceptionOnANamedThreadIsLoggedMasked) {
    EXPECT_DEATH(
        {
            app::install_panic_logger(t.app);
            std::thread([] {
                support::set_current_thread_name("tray-stop");
                throw std::runtime_error("request failed: Bearer sekrit");
            }).join();
        },
        "");
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{
                                    "PANIC on thread 'tray-stop' at <uncaught exception>:0: request failed: Bearer …"});
}

TEST_F(PanicLogger, PanicCarriesItsSourceLocationAndTheReportReachesStderr) {
    EXPECT_DEATH(
        {
            app::install_panic_logger(t.app);
            support::set_current_thread_name("poller");
            app::panic("invariant broken, token=abc");
        },
        "thread 'poller' panicked at .*panic_test.cpp");
    const auto messages = t.log_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("PANIC on thread 'poller' at ")) << messages[0];
    EXPECT_NE(messages[0].find("panic_test.cpp:"), std::string::npos) << messages[0];
    EXPECT_TRUE(messages[0].ends_with(": invariant broken, token=…")) << messages[0];
}

TEST_F(PanicLogger, FatalSignalIsWrittenOnce) {
    EXPECT_DEATH(
        {
            app::install_panic_logger(t.app);
            support::set_current_thread_name("display");
            std::raise(SIGSEGV);
        },
        "");
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"PANIC on thread 'display' at <signal>:0: fatal signal SIGSEGV"});
}

TEST_F(PanicLogger, NonTextPayloadIsNoMessage) {
    EXPECT_DEATH(
        {
            app::install_panic_logger(t.app);
            std::thread([] {
                support::set_current_thread_name("worker");
                throw 42;
            }).join();
        },
        "");
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"PANIC on thread 'worker' at <uncaught exception>:0: (no message)"});
}

}  // namespace
}  // namespace kestrune
