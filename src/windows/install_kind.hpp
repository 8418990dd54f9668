// How this copy was installed: the "install-kind" file beside kestrune.exe,
// written by the setup program ("nsis"). A copy without it (run from its
// build folder) cannot update itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/result.hpp"

namespace kestrune::windows {

inline constexpr const char* install_kind_file = "install-kind";
inline constexpr const char* kind_nsis = "nsis";

// The file's word: its first line without surrounding white space; nothing
// when the file is missing, empty or longer than a word can be.
std::optional<std::string> read_install_kind(const std::filesystem::path& folder);

// Success for a kind this updater can install over; otherwise why not.
support::Status check_updatable_kind(const std::optional<std::string>& kind);

}  // namespace kestrune::windows
