// The away watch and the connectivity watch on the program's message-only
// window: the session's lock and unlock and the machine's sleep and wake, as
// the system sends them to the window, reach the handlers once each, on the
// main thread; a stopped watch hears nothing and leaves no timer behind. The
// messages are sent here as the system would send them.
#include <gtest/gtest.h>

#include <windows.h>

#include <wtsapi32.h>

#include <string>
#include <vector>

#include "windows/away_watch.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {
namespace {

using platform::AwaySignal;

class WindowsSessionWatch : public ::testing::Test {
protected:
    void SetUp() override {
        identifier_ = "app.kestrune.tests.session-" + std::to_string(::GetCurrentProcessId());
        platform::ShellConfig config;
        config.identifier = identifier_;
        config.product_name = "Kestrune";
        const auto built = platform_.build(config);
        ASSERT_TRUE(built.has_value()) << built.error();
        window_ = ::FindWindowExW(HWND_MESSAGE, nullptr, L"KestruneMessageWindow",
                                  std::wstring(identifier_.begin(), identifier_.end()).c_str());
        ASSERT_NE(window_, nullptr);
    }

    std::vector<AwaySignal> take_signals() { return std::exchange(signals_, {}); }
    void send(UINT message, WPARAM wparam) { ::SendMessageW(window_, message, wparam, 0); }

    std::string identifier_;
    WinPlatform platform_{{"kestrune.exe"}};
    HWND window_ = nullptr;
    std::vector<AwaySignal> signals_;
    std::vector<platform::ConnectivityChange> changes_;
};

TEST_F(WindowsSessionWatch, LockSleepAndWakeReachTheHandlersOnceEachUntilTheWatchStops) {
    const DWORD main_thread = ::GetCurrentThreadId();
    bool off_main = false;
    ASSERT_TRUE(platform_.start_away_watch(std::chrono::minutes(10), [&](const platform::AwayEvent& event) {
        off_main = off_main || ::GetCurrentThreadId() != main_thread;
        // Input comes and goes as it will here: only the session's and the machine's messages are counted.
        if (event.signal != AwaySignal::Idle && event.signal != AwaySignal::Active) signals_.push_back(event.signal);
    }));
    ASSERT_TRUE(platform_.watch_connectivity([&](platform::ConnectivityChange change) { changes_.push_back(change); }));

    send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK);
    EXPECT_EQ(take_signals(), std::vector{AwaySignal::Locked});
    // Where the session manager does not say (wine), the desk reads the lock the watch heard.
    if (!session_locked()) {
        const auto desk = platform_.read_desk();
        ASSERT_TRUE(desk.has_value()) << desk.error();
        EXPECT_TRUE(desk->locked);
    }
    send(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK);
    send(WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT);
    EXPECT_EQ(take_signals(), std::vector{AwaySignal::Unlocked});

    send(WM_POWERBROADCAST, PBT_APMSUSPEND);
    send(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    send(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND);
    EXPECT_EQ(take_signals(), (std::vector{AwaySignal::Sleeping, AwaySignal::Resumed}));
    EXPECT_EQ(changes_, std::vector{platform::ConnectivityChange::Resumed});
    EXPECT_FALSE(off_main);

    platform_.stop_away_watch();
    send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK);
    send(WM_POWERBROADCAST, PBT_APMSUSPEND);
    send(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    EXPECT_EQ(take_signals(), std::vector<AwaySignal>{});
    // Nothing left that wakes: the idle reading's timer went with the watch.
    EXPECT_FALSE(::KillTimer(window_, idle_timer_id));
    // The connectivity watch goes on.
    EXPECT_EQ(changes_, (std::vector{platform::ConnectivityChange::Resumed, platform::ConnectivityChange::Resumed}));
}

TEST_F(WindowsSessionWatch, InputIdleLongerThanTheWatchsTimeIsReportedWithWhenItBegan) {
    LASTINPUTINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(::GetLastInputInfo(&info));
    const auto idle_ms = static_cast<std::int64_t>(idle_since(::GetTickCount(), info.dwTime));
    const auto now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::vector<platform::AwayEvent> events;
    // Shorter than any idle time: the first reading, at the start, finds the user away.
    ASSERT_TRUE(platform_.start_away_watch(std::chrono::milliseconds(1),
                                           [&](const platform::AwayEvent& event) { events.push_back(event); }));
    if (idle_ms < 1) GTEST_SKIP() << "input at this very moment";
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].signal, AwaySignal::Idle);
    // When the input stopped, give or take the time between the two readings.
    EXPECT_NEAR(static_cast<double>(events[0].at_ms), static_cast<double>(now_ms - idle_ms), 1000.0);
    platform_.stop_away_watch();
}

}  // namespace
}  // namespace kestrune::windows
