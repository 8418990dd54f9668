// The global shortcut that brings up the timer window: which one is
// registered, changing it without ever leaving the user without a working
// one, and the press.
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"

namespace kestrune::popover {

// Registers `normalized` (new before old is released); "Couldn't register …" on failure.
support::Status activate_shortcut(app::App& app, const std::string& normalized);

// Unregisters the active shortcut, if any.
support::Status deactivate_shortcut(app::App& app);

// Puts a previous shortcut (or none) back after a failed change; failures are logged.
void restore_shortcut(app::App& app, const std::optional<std::string>& previous);

void on_global_shortcut(app::App& app, const std::string& shortcut, platform::ShortcutState state);

}  // namespace kestrune::popover
