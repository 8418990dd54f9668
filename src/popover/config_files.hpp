// The timer window's small files in the configuration directory, read through
// the settings-file reader of the ground.
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"

namespace kestrune::popover {

// A file of the configuration directory, or nothing: no directory and a
// missing file silently, other failures logged as "popover: could not read …".
std::optional<std::string> read_config_text(app::App& app, const std::string& file_name);

}  // namespace kestrune::popover
