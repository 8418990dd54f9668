// The launch-at-login entry of a user: the Run value that starts the program
// and its entry in the start-up settings that says whether it may.
#pragma once

#include <windows.h>

#include <string>

#include "support/result.hpp"

namespace kestrune::windows {

// The text the registration fails with when the user turned the entry off in
// the start-up settings: the entry's command is kept current, the choice is
// the user's.
inline constexpr const char* launch_turned_off_text =
    "launch at login is turned off in the start-up settings; it stays as the user set it";

// Writes the Run value `name` = `command` under `root` (when it differs), and
// an enabled start-up entry where none exists. An entry the user disabled is
// left disabled: the registration then fails with `launch_turned_off_text`.
support::Status register_launch_entry(HKEY root, const std::wstring& name, const std::wstring& command);

// True when the Run value `name` exists and the start-up settings do not disable it.
support::Result<bool> launch_entry_enabled(HKEY root, const std::wstring& name);

}  // namespace kestrune::windows
