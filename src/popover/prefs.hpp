// The timer window's saved preferences.
#pragma once

#include "app/app.hpp"

namespace kestrune::popover {

// Applies the saved always-on-top preference and shortcut at start.
void restore_popover_prefs(app::App& app);

}  // namespace kestrune::popover
