// The network coming back and the machine waking up: the failing pages try
// again at once and the tray asks the service for the running timer.
#pragma once

#include "app/app.hpp"
#include "platform/connectivity.hpp"

namespace kestrune::app {

inline constexpr const char* log_network_available = "network: available again; pages and tray try now";
inline constexpr const char* log_resumed = "power: resumed from sleep; pages and tray try now";
inline constexpr const char* log_no_connectivity_watch = "network: changes are not watched (";

void on_connectivity_change(App& app, platform::ConnectivityChange change);

// Subscribes to the desktop's reports; a failure is logged and otherwise ignored.
void watch_connectivity(App& app);

}  // namespace kestrune::app
