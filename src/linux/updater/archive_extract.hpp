// Unpacking the release tarball into a staging folder with libarchive,
// refusing anything that could land outside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "support/result.hpp"

namespace kestrune::linux_updater {

struct ExtractLimits {
    std::uintmax_t max_total_bytes = 1ull << 30;  // file contents, unpacked
    std::size_t max_entries = 100'000;
};

// Unpacks every entry of the (possibly compressed) tar archive under `into`,
// an existing empty folder. Refused, with the entry named: absolute paths,
// ".." components, hard links, devices, fifos and sockets, symbolic links
// that are absolute or point outside `into`, writing through a symbolic link,
// and more than the limits allow. Modes keep their permission bits only.
// On failure what was unpacked stays under `into` for the caller to remove.
support::Status extract_archive(const std::filesystem::path& archive, const std::filesystem::path& into,
                                const ExtractLimits& limits = {});

// The path of an entry as it would be unpacked: "./" and "/"-runs removed;
// nothing for an absolute path or one with a ".." component.
std::optional<std::filesystem::path> safe_entry_path(std::string_view name);

// Whether a symbolic link at `entry` (relative to the root) with `target`
// stays inside the root.
bool link_stays_inside(const std::filesystem::path& entry, std::string_view target);

}  // namespace kestrune::linux_updater
