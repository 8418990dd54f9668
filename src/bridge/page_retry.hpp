// A window whose page cannot load shows the program's offline page and tries
// its page again by itself: after 2, 4, 8, 16 and 30 seconds, then every
// minute (a certificate error only every minute); at once when the network
// comes back, the machine wakes up or the user brings the window forward.
// One log line when an outage starts, one when the page is back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "platform/page_loads.hpp"

namespace kestrune::bridge {

inline constexpr std::chrono::seconds slowest_retry_delay{60};

// "page: <label> could not load <URL> (<error>); trying again"
std::string log_could_not_load(std::string_view label, std::string_view url, std::string_view error);
// "page: <label> loaded again after <n> s"
std::string log_loaded_again(std::string_view label, std::int64_t seconds);

// The pause after the `failures`-th failure in a row (1 for the first).
std::chrono::seconds retry_delay(std::uint32_t failures, LoadFailureKind kind);

// Main-document statuses of a proxy whose service is away (502, 503, 504).
bool is_gateway_failure(int status);

// The kind of failure an outcome is, or none when it is no failure
// (a page that loaded, the offline page, a cancelled load).
std::optional<LoadFailureKind> load_failure(const platform::PageLoadOutcome& outcome);

// The shell reports how a window's load ended (main thread): a failure
// starts or continues the window's outage and shows the offline page; a
// loaded page ends it.
void on_page_load_outcome(app::App& app, const std::string& label, const platform::PageLoadOutcome& outcome);

// Tries the window's page again now and starts its schedule over (the user
// brought the window forward, or pressed "Try again"). Nothing when its page
// is not failing or an attempt is on its way.
void retry_page_now(app::App& app, const std::string& label);

// The program is about to load a page in the window itself (the sign-in
// callback, the settings page, a reload): while the window is in an outage,
// that load counts as the attempt on its way, so a retry never replaces it,
// and its outcome ends the outage or goes on with the schedule. Call it
// before the navigation.
void note_navigation(app::App& app, const std::string& label);

// The same for every failing window (the network is back, the machine woke up).
void retry_pages_now(app::App& app);

// One step of the retry thread, on the monotonic clock of app.clock: starts
// the attempts that are due. Returns when the next one is due (none: no
// window is waiting).
std::optional<std::chrono::steady_clock::time_point> page_retry_tick(app::App& app);

// Starts the thread that tries the pages again; it sleeps until an attempt
// is due or the page_retry_doorbell rings.
support::Status start_page_retry(app::App& app);

}  // namespace kestrune::bridge
