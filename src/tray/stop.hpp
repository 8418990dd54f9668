// The stop sent from the tray menu.
#pragma once

#include <chrono>

#include "app/app.hpp"
#include "net/http_client.hpp"

namespace kestrune::tray {

inline constexpr std::chrono::seconds stop_timeout{15};

inline constexpr const char* log_stop_without_session = "tray: stop with no session";
inline constexpr const char* log_stop_failed = "tray: stop failed (";
inline constexpr const char* log_stopped = "tray: stopped timer (";
inline constexpr const char* log_stop_rejected = "tray: stop rejected (";

// The options of the stop's HTTP client: the tray's, with the stop's time-out.
net::ClientOptions stop_client_options(app::App& app);

// Sends the stop for the current session and logs the outcome; then asks the
// poller for an early poll and tells the timer window's page to refresh.
void tray_stop(app::App& app);

// Runs tray_stop on a thread of its own, which clears stop_in_flight when done.
support::Status start_tray_stop(app::App& app);

// The stop the tray's timer item sends: starts one unless one is under way
// (stop_in_flight). False when none was started.
bool request_tray_stop(app::App& app);

}  // namespace kestrune::tray
