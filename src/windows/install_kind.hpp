// How this copy was installed: the "install-kind" file beside kestrune.exe,
// written by the setup program ("nsis"). A copy without it (run from its
// build folder) cannot update itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/result.hpp"
#include "update/install_kind.hpp"

namespace kestrune::windows {

using update::install_kind_file;
inline constexpr const char* kind_nsis = "nsis";

using update::read_install_kind;

// Success for a kind this updater can install over; otherwise why not.
support::Status check_updatable_kind(const std::optional<std::string>& kind);

}  // namespace kestrune::windows
