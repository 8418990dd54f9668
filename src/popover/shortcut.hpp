// The global shortcut that brings up the timer window.
#pragma once

#include <string>

#include "app/app.hpp"

namespace kestrune::popover {

void on_global_shortcut(app::App& app, const std::string& shortcut, platform::ShortcutState state);

}  // namespace kestrune::popover
