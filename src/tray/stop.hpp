// The stop sent from the tray menu (and from everything else that stops the
// running timer the way the tray does).
#pragma once

#include <chrono>
#include <string>

#include "app/app.hpp"
#include "net/http_client.hpp"

namespace kestrune::tray {

inline constexpr std::chrono::seconds stop_timeout{15};

inline constexpr const char* log_stop_without_session = "tray: stop with no session";
inline constexpr const char* log_stop_failed = "tray: stop failed (";
inline constexpr const char* log_stopped = "tray: stopped timer (";
inline constexpr const char* log_stop_rejected = "tray: stop rejected (";

// What the user is told when a stop did not go through.
inline constexpr const char* stop_dialog_title = "Kestrune";
inline constexpr const char* stop_failed_prefix = "Kestrune couldn\u2019t stop the timer (";
inline constexpr const char* stop_may_still_run_text = "It may still be running.";
inline constexpr const char* stop_signed_out_text =
    "Kestrune couldn\u2019t stop the timer: you are signed out. Sign in again and stop it there.";
inline constexpr const char* stop_try_again_label = "Try again";
// Who did not answer, in the stop's reason: "the service took too long to answer".
inline constexpr const char* stop_server_words = "the service";
inline constexpr const char* stop_close_label = "Close";

// How a stop ended.
struct StopOutcome {
    enum class Kind {
        stopped,     // 2xx, or 404 (no timer ran any more)
        failed,      // not taken: a transport failure or another status
        signed_out,  // no session, or the service answered 401
    };
    Kind kind = Kind::stopped;
    // failed: the status as the log line gives it, or the transport failure
    // in the user's words ("the service took too long to answer"; the log
    // line has the HTTP client's own text)
    std::string reason;
};

// "Kestrune couldn’t stop the timer (<reason>)."
std::string stop_failed_text(const std::string& reason);

// The options of the stop's HTTP client: the tray's, with the stop's time-out.
net::ClientOptions stop_client_options(app::App& app);

// Sends the stop for the current session and logs the outcome; then asks the
// poller for an early poll and tells the timer window's page to refresh.
StopOutcome tray_stop(app::App& app);

// Tells the user that a stop did not go through: a blocking dialog, so only
// on a worker. True when they chose "Try again".
bool report_stop_failure(app::App& app, const StopOutcome& outcome);

// Runs tray_stop on a thread of its own, which clears stop_in_flight when the
// stop is done; a stop that did not go through is then reported there, and
// "Try again" sends it again through request_tray_stop.
support::Status start_tray_stop(app::App& app);

// The stop the tray's timer item sends: starts one unless one is under way
// (stop_in_flight). False when none was started.
bool request_tray_stop(app::App& app);

}  // namespace kestrune::tray
