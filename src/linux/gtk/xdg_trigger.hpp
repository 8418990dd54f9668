// The timer window's shortcut in the form desktops take shortcuts in over the
// GlobalShortcuts portal: modifiers CTRL, ALT, SHIFT and LOGO and one xkb
// keysym name, joined by "+" ("CTRL+SHIFT+t", "ALT+LOGO+Escape").
#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kestrune::gtk {

// The trigger for a shortcut text in the timer window's grammar (normally
// already normalised, "CTRL+SHIFT+T"); fails as the grammar does.
support::Result<std::string> xdg_trigger(std::string_view shortcut);

}  // namespace kestrune::gtk
