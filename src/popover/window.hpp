// Showing the timer window, keeping it on top, and its window events.
#pragma once

#include "app/app.hpp"
#include "popover/placement.hpp"

namespace kestrune::popover {

inline constexpr const char* timer_window_unavailable = "The timer window isn't available.";

// The one operation that brings up the timer window; the first call in a
// process places it, next to the tray icon when that call came from a click on it.
support::Status show_popover(app::App& app, ShowOrigin origin = ShowOrigin::elsewhere);

// Applies the always-on-top preference.
support::Status set_popover_on_top(app::App& app, bool on_top);

// What the timer window does with its window events: moves and resizes are
// remembered once it was first shown; the close button hides it.
platform::WindowEventReply on_popover_window_event(app::App& app, const platform::WindowEvent& event);

// Attaches the handler above.
void attach_popover_window_handler(app::App& app);

}  // namespace kestrune::popover
