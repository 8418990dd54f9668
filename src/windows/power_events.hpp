// Sleep and wake as the message-only window hears them: WM_POWERBROADCAST
// reaches it only through a suspend-resume registration of its own (a
// message-only window gets no broadcasts), and a wake comes as up to two
// messages (the automatic resume, then the one by the user's input).
#pragma once

#include <windows.h>

#include <optional>

#include "windows/handles.hpp"

namespace kestrune::windows {

enum class PowerChange { Sleeping, Resumed };

// What a facility last reported of the machine's sleep.
struct PowerState {
    std::optional<PowerChange> last;
};

// The change that a WM_POWERBROADCAST event brings, once per sleep and once
// per wake; none for the other events and for a repeat.
std::optional<PowerChange> power_change(PowerState& state, WPARAM event);

inline BOOL unregister_power_notify(HPOWERNOTIFY handle) { return ::UnregisterSuspendResumeNotification(handle); }
using UniquePowerNotify = Owned<HPOWERNOTIFY, unregister_power_notify>;

// Sends the window WM_POWERBROADCAST at each sleep and wake (none when refused).
UniquePowerNotify register_power_messages(HWND window);

}  // namespace kestrune::windows
