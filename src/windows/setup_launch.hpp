// Starting a verified setup program for an in-place update: progress only, no
// questions, waiting for this copy to end, and starting Kestrune again after.
#pragma once

#include <filesystem>
#include <string>

#include "support/result.hpp"

namespace kestrune::windows {

// The setup program's switches for an update (see packaging/windows/kestrune.nsi).
inline constexpr const wchar_t* passive_update_switches = L"/PASSIVE /RELAUNCH";

// The command line: the setup program's path in quotes (Windows paths hold no
// quote), then the switches.
std::wstring setup_command_line(const std::filesystem::path& setup);

// Starts `setup` with that command line (CreateProcessW, the path also given
// as the program so that nothing is searched for); the handles are closed at
// once, nothing waits for it.
support::Status start_setup(const std::filesystem::path& setup);

}  // namespace kestrune::windows
