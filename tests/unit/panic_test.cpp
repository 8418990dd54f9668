#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/panic.hpp"
#include "fake/test_app.hpp"
#include "support/thread.hpp"

#if defined(_WIN32)
#include "support/thread_windows.hpp"
#endif

namespace kestrune {
namespace {

using fake::TestApp;

class PanicLogger : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    TestApp t;
    // Where the child is a new process (Windows), it logs into this test's folder.
    fake::SharedTempDir shared{t.temp};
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
            std::thread([] {
                support::set_current_thread_name("poller");
                app::panic("invariant broken, token=abc");
            }).join();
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
            std::thread([] {
                support::set_current_thread_name("display");
                std::raise(SIGSEGV);
            }).join();
        },
        "");
    EXPECT_EQ(t.log_messages(),
              std::vector<std::string>{"PANIC on thread 'display' at <signal>:0: fatal signal SIGSEGV"});
}

TEST_F(PanicLogger, FatalSignalNamesTheMainThreadAndUnnamedThreads) {
    EXPECT_DEATH(
        {
            app::install_panic_logger(t.app);
            std::raise(SIGABRT);
        },
        "");
    EXPECT_DEATH(
        {
            app::install_panic_logger(t.app);
            std::thread([] { std::raise(SIGSEGV); }).join();
        },
        "");
    EXPECT_EQ(t.log_messages(),
              (std::vector<std::string>{"PANIC on thread 'main' at <signal>:0: fatal signal SIGABRT",
                                        "PANIC on thread 'unnamed' at <signal>:0: fatal signal SIGSEGV"}));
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
    EXPECT_EQ(t.log_messages(),
              std::vector<std::string>{"PANIC on thread 'worker' at <uncaught exception>:0: (no message)"});
}

TEST(PanicLine, MasksFirstThenKeepsThreeHundredCharacters) {
    const std::string long_value(400, 'v');
    struct Case {
        const char* name;
        std::string message;
        std::string logged;
    };
    const Case cases[] = {
        {"400 characters without keys", std::string(400, 'x'), std::string(300, 'x')},
        {"counted in characters, not bytes", std::string(299, 'x') + "\xc3\xa9" + "zz",
         std::string(299, 'x') + "\xc3\xa9"},
        // Cut first, the tail would be lost and the value cut; masked first, all of it fits.
        {"a long secret is masked before the cut", "token=" + long_value + " tail", "token=\xe2\x80\xa6 tail"},
        {"the cut falls after the mask", std::string(290, 'x') + " bearer " + long_value + " and more",
         std::string(290, 'x') + " bearer \xe2\x80\xa6 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::panic_log_message("t", "f.cpp:1", c.message), "PANIC on thread 't' at f.cpp:1: " + c.logged)
            << c.name;
    EXPECT_EQ(app::panic_log_message("", "f.cpp:1", std::nullopt),
              "PANIC on thread 'unnamed' at f.cpp:1: (no message)");
}

TEST(ThreadNames, MainOursAndInherited) {
    // gtest runs the tests on the process's main thread.
    EXPECT_EQ(support::current_thread_name(), "main");
    std::string named, unnamed;
    std::thread([&] {
        support::set_current_thread_name("tray-poller");
        named = support::current_thread_name();
    }).join();
    // A thread we did not name carries only the process's name.
    std::thread([&] { unnamed = support::current_thread_name(); }).join();
    EXPECT_EQ(named, "tray-poller");
    EXPECT_EQ(unnamed, "unnamed");
}

TEST(ThreadNames, SpawnNamesOnlyTheNewThreadAndTheProcessKeepsItsName) {
    const std::string process_name = fake::read_file("/proc/self/comm");
    auto seen = std::make_shared<std::promise<std::string>>();  // the detached thread may outlive this test
    ASSERT_TRUE(support::spawn_named("popover-cmds", [seen] { seen->set_value(support::current_thread_name()); }));
    EXPECT_EQ(seen->get_future().get(), "popover-cmds");
    EXPECT_EQ(fake::read_file("/proc/self/comm"), process_name);
    EXPECT_EQ(support::current_thread_name(), "main");
}

#if defined(_WIN32)
TEST(ThreadNames, AWindowsProcessNameIsItsExecutableCutBetweenCharacters) {
    struct Case {
        const char* name;
        const wchar_t* path;
        std::size_t size;
        const char* shown;  // nullptr: no name
    };
    const Case cases[] = {
        {"short", L"C:\\Program Files\\Kestrune\\kestrune.exe", 16, "kestrune"},
        {"upper-case suffix", L"C:\\Kestrune\\Kestrune.EXE", 16, "Kestrune"},
        {"forward slashes, no suffix", L"C:/tools/kestrune", 16, "kestrune"},
        {"long", L"C:\\Kestrune\\kestrune-desktop-companion.exe", 16, "kestrune-deskto"},
        {"never more than 15 bytes", L"C:\\Kestrune\\kestrune-desktop-companion.exe", 64, "kestrune-deskto"},
        {"a small buffer", L"C:\\Kestrune\\kestrune.exe", 5, "kest"},
        {"a two-byte character over the end", L"C:\\K\\abcdefghijklmn\u00e9.exe", 16, "abcdefghijklmn"},
        {"a two-byte character at the end", L"C:\\K\\abcdefghijklm\u00e9.exe", 16, "abcdefghijklm\u00e9"},
        {"a surrogate pair over the end", L"C:\\K\\abcdefghijkl\U0001F552.exe", 16, "abcdefghijkl"},
        {"a surrogate pair at the end", L"C:\\K\\abcdefghijk\U0001F552.exe", 16, "abcdefghijk\U0001F552"},
        {"only two-byte characters", L"C:\\K\\\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9.exe", 16,
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
        {"no file name", L"C:\\Kestrune\\", 16, nullptr},
    };
    for (const auto& c : cases) {
        char out[64];
        std::memset(out, 'x', sizeof out);
        const bool named = support::executable_process_name(c.path, out, c.size);
        EXPECT_EQ(named, c.shown != nullptr) << c.name;
        EXPECT_EQ(std::string(out), c.shown != nullptr ? c.shown : "") << c.name;
    }
    char own[16];
    ASSERT_TRUE(support::process_name(own, sizeof own));
    EXPECT_EQ(std::string(own), "unit_tests");
}
#endif

}  // namespace
}  // namespace kestrune
