// Desktop entries: the one desktop-file id the program goes by (the packaged
// entry, the scheme handler, the launch-at-login entry), the window class the
// entries name, and the files the shell writes.
#pragma once

#include <string>
#include <vector>

#include "platform/shell.hpp"
#include "support/result.hpp"

namespace kestrune::gtk {

// The windows' WM_CLASS: instance and class. The desktop entries'
// StartupWMClass is the class.
inline constexpr const char* window_class_name = "kestrune";
inline constexpr const char* window_class = "Kestrune";

// The id development and portable runs used to write their scheme handler under.
inline constexpr const char* legacy_desktop_file_id = "kestrune-desktop.desktop";

// Marks an entry the program wrote itself (not a package's, not the user's).
inline constexpr const char* written_by_program_key = "X-Kestrune-Written-By-Program";

// The desktop-file id: the application id plus ".desktop".
std::string desktop_file_id(const platform::ShellConfig& config);

// The icon name in the icon theme: the application id.
std::string icon_name(const platform::ShellConfig& config);

// The Exec value: the running executable, quoted, then the arguments.
support::Result<std::string> exec_line(const std::vector<std::string>& args);

// Writes `content` to `path` (creating its directory) unless it already holds exactly that.
// Returns true when the file was written.
support::Result<bool> write_if_changed(const std::string& path, const std::string& content);

// True when the entry `id` in the system's applications folders (a
// package's, not the user's) starts this very executable: the program is
// installed, and that entry serves.
bool packaged_entry_starts_this_program(const std::string& id);

// The icons folder of a portable install (share/icons beside bin/), if there is one.
std::string portable_icons_dir();

}  // namespace kestrune::gtk
