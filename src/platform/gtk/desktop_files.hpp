// Desktop entries the shell writes: the deep-link handler and the
// launch-at-login entry.
#pragma once

#include <string>
#include <vector>

#include "platform/types.hpp"

namespace kestrune::gtk {

inline constexpr const char* desktop_entry_id = "kestrune-desktop.desktop";

// The Exec value: the running executable, quoted, then the arguments.
platform::Result<std::string> exec_line(const std::vector<std::string>& args);

// Writes `content` to `path` (creating its directory) unless it already holds exactly that.
// Returns true when the file was written.
platform::Result<bool> write_if_changed(const std::string& path, const std::string& content);

}  // namespace kestrune::gtk
