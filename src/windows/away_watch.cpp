// Time away from the desk: idle input from GetLastInputInfo, the session's
// lock and unlock (WTS session notifications), sleep and wake (the window's
// suspend-resume registration).
#include "windows/away_watch.hpp"

#include <wtsapi32.h>

#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

// A session's notifications can be refused while the session manager is
// still starting (at login): asked again every few seconds for a minute.
constexpr UINT session_retry_ms = 5000;
constexpr int session_retries = 12;

// The session's extended information, as far as it is read here (the
// system's headers of this build do not declare it).
constexpr auto session_info_ex = static_cast<WTS_INFO_CLASS>(25);
constexpr LONG session_state_lock = 0;
constexpr LONG session_state_unlock = 1;
struct SessionInfoLevel1Start {
    ULONG session_id;
    WTS_CONNECTSTATE_CLASS state;
    LONG flags;
};
struct SessionInfoStart {
    DWORD level;
    alignas(8) SessionInfoLevel1Start level1;
};

std::int64_t wall_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void report(SessionWatch& watch, platform::AwaySignal signal, std::int64_t at_ms) {
    if (watch.handler) watch.handler(platform::AwayEvent{signal, at_ms});
}

// Reads the idle time, reports what changed and sets the timer for the next reading.
void check_idle(SessionWatch& watch) {
    LASTINPUTINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetLastInputInfo(&info)) {
        ::SetCoalescableTimer(watch.window, idle_timer_id, static_cast<UINT>(watch.idle_after.count()), nullptr,
                              TIMERV_DEFAULT_COALESCING);
        return;
    }
    const std::uint64_t idle_ms = idle_since(::GetTickCount(), info.dwTime);
    const IdleStep step = idle_step(watch.idle, idle_ms, static_cast<std::uint64_t>(watch.idle_after.count()));
    ::SetCoalescableTimer(watch.window, idle_timer_id, step.next_check_ms, nullptr, TIMERV_DEFAULT_COALESCING);
    if (step.signal) report(watch, *step.signal, wall_now_ms() - static_cast<std::int64_t>(step.since_ms_ago));
}

void register_session(SessionWatch& watch) {
    watch.session_registered = ::WTSRegisterSessionNotification(watch.window, NOTIFY_FOR_THIS_SESSION) != FALSE;
    if (watch.session_registered) {
        ::KillTimer(watch.window, session_retry_timer_id);
        if (!watch.locked) watch.locked = session_locked();
        return;
    }
    if (++watch.registration_tries < session_retries)
        ::SetTimer(watch.window, session_retry_timer_id, session_retry_ms, nullptr);
    else
        ::KillTimer(watch.window, session_retry_timer_id);
}

}  // namespace

SessionWatch::~SessionWatch() {
    if (window == nullptr) return;
    ::KillTimer(window, idle_timer_id);
    ::KillTimer(window, session_retry_timer_id);
    if (session_registered) ::WTSUnRegisterSessionNotification(window);
}

std::optional<bool> session_locked() {
    LPWSTR buffer = nullptr;
    DWORD bytes = 0;
    if (!::WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, session_info_ex, &buffer,
                                       &bytes))
        return std::nullopt;
    std::optional<bool> locked;
    if (buffer != nullptr && bytes >= sizeof(SessionInfoStart)) {
        const auto* info = reinterpret_cast<const SessionInfoStart*>(buffer);
        if (info->level == 1 && info->level1.flags == session_state_lock) locked = true;
        if (info->level == 1 && info->level1.flags == session_state_unlock) locked = false;
    }
    if (buffer != nullptr) ::WTSFreeMemory(buffer);
    return locked;
}

support::Status WinPlatform::start_away_watch(std::chrono::milliseconds idle_after, platform::AwayHandler handler) {
    stop_away_watch();
    return invoke_on_main([&]() -> support::Status {
        if (!message_window_) return support::fail("the program's message window is not there");
        auto watch = std::make_unique<SessionWatch>();
        watch->window = message_window_.get();
        watch->idle_after = std::max(idle_after, std::chrono::milliseconds(1));
        watch->handler = std::move(handler);
        LASTINPUTINFO info{};
        info.cbSize = sizeof(info);
        const bool idle_readable = ::GetLastInputInfo(&info) != FALSE;
        watch->locked = session_locked();
        register_session(*watch);
        watch->power_notify = register_power_messages(watch->window);
        if (!idle_readable && !watch->session_registered && !watch->power_notify)
            return support::fail("no idle time, no session notifications and no power notifications");
        session_watch_ = std::move(watch);
        check_idle(*session_watch_);
        return {};
    });
}

void WinPlatform::stop_away_watch() {
    invoke_on_main([this] { session_watch_.reset(); });
}

std::optional<LRESULT> WinPlatform::session_message(UINT message, WPARAM wparam, LPARAM lparam) {
    (void)lparam;
    switch (message) {
        case WM_TIMER:
            if (wparam != idle_timer_id && wparam != session_retry_timer_id) return std::nullopt;
            if (session_watch_ && wparam == idle_timer_id) check_idle(*session_watch_);
            if (session_watch_ && wparam == session_retry_timer_id) register_session(*session_watch_);
            return 0;
        case WM_WTSSESSION_CHANGE:
            if (!session_watch_ || (wparam != WTS_SESSION_LOCK && wparam != WTS_SESSION_UNLOCK)) return std::nullopt;
            session_watch_->locked = wparam == WTS_SESSION_LOCK;
            report(*session_watch_,
                   wparam == WTS_SESSION_LOCK ? platform::AwaySignal::Locked : platform::AwaySignal::Unlocked,
                   wall_now_ms());
            return 0;
        case WM_POWERBROADCAST:
            // The connectivity watch answers it too (power_message): only looked at here.
            if (!session_watch_) return std::nullopt;
            if (const auto change = power_change(session_watch_->power, wparam)) {
                report(
                    *session_watch_,
                    *change == PowerChange::Sleeping ? platform::AwaySignal::Sleeping : platform::AwaySignal::Resumed,
                    wall_now_ms());
                // The timer slept too: read the idle time anew.
                if (*change == PowerChange::Resumed && session_watch_) check_idle(*session_watch_);
            }
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace kestrune::windows
