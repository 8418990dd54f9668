// A window the sign-in watch sent home: while that navigation is under way
// the watch does not hand the window off again (on a slow network the
// committed URL stays the provider's meanwhile); once the home page has
// loaded it is told where sign-in went on, through the DOM event
// "kestrune:signin" (trusted pages only).
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"
#include "platform/page_loads.hpp"

namespace kestrune::signin {

inline constexpr const char* sign_in_event_name = "kestrune:signin";

// The watch is about to navigate the window from the provider's page
// `from_url` to `home_url`; `browser_error` says why the browser did not open.
void note_sent_home(app::App& app, const std::string& label, const std::string& home_url, const std::string& from_url,
                    std::optional<std::string> browser_error);

// The navigation did not start: nothing is under way.
void forget_sent_home(app::App& app, const std::string& label);

// Whether the window, whose committed page is `current_url`, is still on its
// way home from the hand-off. A committed page other than the one it was on
// ends the wait.
bool on_the_way_home(app::App& app, const std::string& label, const std::string& current_url);

// {"browser": "opened"} or {"browser": "failed", "error": "<text>"}.
std::string sign_in_event_detail(const std::optional<std::string>& browser_error);

// The shell reports how a window's load ended (main thread): a load other
// than the provider page's ends the trip home; the home page that loaded
// gets the event.
void on_sent_home_outcome(app::App& app, const std::string& label, const platform::PageLoadOutcome& outcome);

}  // namespace kestrune::signin
