// A URL scheme's handler for the current user: the scheme's key under the
// user's classes, naming this program as what opens its links.
#pragma once

#include <windows.h>

#include <string>

#include "support/result.hpp"
#include "windows/registry_values.hpp"

namespace kestrune::windows {

// Writes the handler of `scheme` under `root`'s classes (the description,
// "URL Protocol", the icon and shell\open\command) when any of it is missing
// or different, as when it starts another program. True when it wrote.
support::Result<bool> register_scheme(HKEY root, const std::wstring& scheme, const SchemeValues& values);

}  // namespace kestrune::windows
