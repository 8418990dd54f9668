// Time away from the desk: input, session lock and sleep. The watch lives on
// the main thread while it is on: a timer of the message-only window reads
// the idle time when the answer can have changed, the session's lock and
// unlock and the machine's sleep and wake come as the window's messages.
// Nothing of it exists, and nothing wakes, while it is off.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>

#include "platform/away.hpp"
#include "windows/idle_schedule.hpp"
#include "windows/power_events.hpp"

namespace kestrune::windows {

// The message-only window's timers of the watch (WM_TIMER's wParam).
inline constexpr UINT_PTR idle_timer_id = 0x4B41;
inline constexpr UINT_PTR session_retry_timer_id = 0x4B42;

struct SessionWatch {
    HWND window = nullptr;
    std::chrono::milliseconds idle_after{0};
    platform::AwayHandler handler;
    IdleState idle;
    PowerState power;
    std::optional<bool> locked;  // as the session last said
    bool session_registered = false;
    int registration_tries = 0;
    UniquePowerNotify power_notify;

    SessionWatch() = default;
    SessionWatch(const SessionWatch&) = delete;
    SessionWatch& operator=(const SessionWatch&) = delete;
    // Stops the timers and the session's notifications.
    ~SessionWatch();
};

// Whether the session is locked, as the session manager says; none when it does not say.
std::optional<bool> session_locked();

}  // namespace kestrune::windows
