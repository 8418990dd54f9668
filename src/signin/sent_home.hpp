// A window whose sign-in the watch handed to the browser and sent home.
// Until one of its loads ends off the identity provider's pages (the home
// page, or wherever the user or the provider's page went), it is the same
// sign-in: the watch sends the window home again, but opens no browser
// again. The home page, once loaded, is told where sign-in went on, through
// the DOM event "kestrune:signin" (trusted pages only).
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"
#include "platform/page_loads.hpp"
#include "signin/watch_records.hpp"

namespace kestrune::signin {

inline constexpr const char* sign_in_event_name = "kestrune:signin";

// The watch is about to send the window home (`home_url`) from the
// provider's pages; `browser_error` says why the browser did not open.
void note_sent_home(app::App& app, const std::string& label, const std::string& home_url,
                    std::optional<std::string> browser_error);

// The navigation did not start: nothing is under way.
void forget_sent_home(app::App& app, const std::string& label);

// The sign-in the window was sent home from, while it is still the window's.
std::optional<SentHome> sent_home(app::App& app, const std::string& label);

// Whether `url` is one of the identity provider's pages (its exact host).
bool on_provider_pages(const app::Config& config, const std::string& url);

// {"browser": "opened"} or {"browser": "failed", "error": "<text>"}.
std::string sign_in_event_detail(const std::optional<std::string>& browser_error);

// The shell reports how a window's load ended (main thread). A load that was
// cancelled (another took its place: that one's end tells) or that ended on
// the provider's pages changes nothing; any other ends the sign-in, and the
// trusted page that loaded gets the event.
void on_sent_home_outcome(app::App& app, const std::string& label, const platform::PageLoadOutcome& outcome);

}  // namespace kestrune::signin
