// Showing the timer window and its window events.
#pragma once

#include "app/app.hpp"

namespace kestrune::popover {

inline constexpr const char* timer_window_unavailable = "The timer window isn't available.";

// The one operation that brings up the timer window.
platform::Status show_popover(app::App& app);

// Its close button hides it; it is never destroyed.
void attach_popover_window_handler(app::App& app);

}  // namespace kestrune::popover
