// Network changes and wake-ups, reported to the connectivity handler on the
// main thread: the system's IP interface and route changes (told on a system
// thread, looked at on the main thread) when the machine can reach a network
// again, and the window's resume messages.
#pragma once

#include <windows.h>

#include <functional>

#include "platform/connectivity.hpp"
#include "windows/power_events.hpp"

namespace kestrune::windows {

struct ConnectivityWatch {
    std::function<void(platform::ConnectivityChange)> handler;
    bool available = false;  // at the last look: an interface up with a gateway
    PowerState power;
    HANDLE interface_changes = nullptr;  // NotifyIpInterfaceChange's
    HANDLE route_changes = nullptr;      // NotifyRouteChange2's
    UniquePowerNotify power_notify;

    ConnectivityWatch() = default;
    ConnectivityWatch(const ConnectivityWatch&) = delete;
    ConnectivityWatch& operator=(const ConnectivityWatch&) = delete;
    // Cancels the system's notifications; returns once none of their callbacks runs.
    ~ConnectivityWatch();
};

// Whether some interface other than the loopback is up and has a gateway.
bool network_reachable();

}  // namespace kestrune::windows
