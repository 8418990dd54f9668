// Where this copy is installed and how: the install folder is the folder of
// the executable, and its marker file says how it got there ("portable":
// unpacked from the release tarball by the user; "deb": the system's package
// manager). A copy without the marker is a development build.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/result.hpp"
#include "update/install_kind.hpp"

namespace kestrune::linux_updater {

using update::install_kind_file;
inline constexpr const char* kind_portable = "portable";
inline constexpr const char* kind_deb = "deb";

struct InstallLocation {
    std::filesystem::path executable;  // absolute
    std::filesystem::path folder;      // the install folder: the executable's, or the one above its bin/
    std::optional<std::string> kind;   // the marker's word, nothing without a marker
};

// The location of the executable at `executable` (an absolute path).
InstallLocation locate_install(const std::filesystem::path& executable);

using update::read_install_kind;

// Success when this copy can replace itself: a portable install whose folder
// and parent folder are writable. Otherwise the reason and what to do instead.
support::Status check_self_updatable(const InstallLocation& location);

// Where a downloaded package and the staging folder go, and where the
// previous version is kept until the new one runs: all beside the install folder.
std::filesystem::path previous_install_path(const InstallLocation& location);

// Removes the previous version left beside the install folder by an update,
// once the new version runs. Only a folder that carries the marker is removed.
support::Status remove_previous_install(const InstallLocation& location);

}  // namespace kestrune::linux_updater
