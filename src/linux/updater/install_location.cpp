#include "linux/updater/install_location.hpp"

#include <unistd.h>

#include <fstream>

namespace kestrune::linux_updater {

InstallLocation locate_install(const std::filesystem::path& executable) {
    InstallLocation location;
    location.executable = executable;
    location.folder = executable.parent_path();
    // A marker right beside the executable wins; the folders above are tried only without one.
    location.kind = read_install_kind(location.folder);
    // The release tarball keeps the program in bin/ with the marker at the top
    // of its folder; the Debian package keeps the marker in /usr/lib/kestrune.
    if (!location.kind && location.folder.filename() == "bin") {
        const auto top = location.folder.parent_path();
        if (auto kind = read_install_kind(top)) {
            // The install folder moves up with the marker: for /home/u/app/bin/prog it becomes
            // /home/u/app, so an update replaces the whole tree and not just bin/.
            location.folder = top;
            location.kind = std::move(kind);
        } else {
            // Only the kind is taken from here; folder stays the bin/ folder.
            location.kind = read_install_kind(top / "lib" / "kestrune");
        }
    }
    return location;
}

support::Status check_self_updatable(const InstallLocation& location) {
    if (!location.kind)
        return support::fail(
            "this is a development build run from its build folder, with no \"install-kind\" file beside the program; "
            "build it anew, or install a release to get updates");
    if (*location.kind == kind_deb)
        return support::fail(
            "it was installed by the system's package manager; update it with the package manager, for example "
            "\"sudo apt upgrade\"");
    if (*location.kind != kind_portable)
        return support::fail("its install kind \"" + *location.kind + "\" is not one this version can update");
    const auto parent = location.folder.parent_path();
    // The folder around it must be writable too, because the download, the staging folder and the
    // final exchange all change entries there.
    if (::access(location.folder.c_str(), W_OK) != 0 || ::access(parent.c_str(), W_OK) != 0)
        return support::fail("its folder " + location.folder.string() +
                             " or the folder around it cannot be written by this user; download the new version "
                             "and unpack it by hand");
    return {};
}

std::filesystem::path previous_install_path(const InstallLocation& location) {
    // /opt/app gives /opt/.app.previous.
    return location.folder.parent_path() / ("." + location.folder.filename().string() + ".previous");
}

support::Status remove_previous_install(const InstallLocation& location) {
    const auto previous = previous_install_path(location);
    std::error_code error;
    // symlink_status does not follow links, so a symbolic link of this name is left alone. That
    // and a missing folder both count as success.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(previous, error))) return {};
    // Guards the recursive removal below against a folder that merely has the same name.
    if (!read_install_kind(previous))
        return support::fail(previous.string() + " is not a previous install; left alone");
    std::filesystem::remove_all(previous, error);
    if (error) return support::fail("could not remove " + previous.string() + " (" + error.message() + ")");
    return {};
}

}  // namespace kestrune::linux_updater
