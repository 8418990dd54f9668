// The timer window's saved preferences.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/app.hpp"

namespace kestrune::popover {

// Applies the saved always-on-top preference and shortcut at start.
void restore_popover_prefs(app::App& app);

// The answers of the two preference commands.
platform::Result<nlohmann::json> popover_prefs_command(app::App& app);
platform::Result<nlohmann::json> set_popover_prefs_command(app::App& app, std::optional<bool> always_on_top,
                                                           std::optional<std::string> shortcut, bool set_shortcut);

}  // namespace kestrune::popover
