// The program's small settings files in the configuration directory: read
// whole as UTF-8 text, replaced whole. Every settings file goes through these.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "support/result.hpp"

namespace kestrune::app {

// Far more than any settings file of ours; a larger file is refused unread.
inline constexpr std::uintmax_t settings_text_limit = 1 << 20;

enum class ReadProblem { Missing, Failed };

struct ReadFailure {
    ReadProblem problem = ReadProblem::Failed;
    std::string error;
};

// The whole file as UTF-8 text; a missing file, an unreadable one, one that is
// not UTF-8 or larger than settings_text_limit fail with their reason.
std::expected<std::string, ReadFailure> read_settings_text(const std::filesystem::path& path);

// Where replace_settings_text writes before the rename: beside the file, with
// a suffix of this process's own.
std::filesystem::path temporary_settings_path(const std::filesystem::path& path);

// Writes beside the file and renames over it, so a crash mid-write never
// leaves half a file.
support::Status replace_settings_text(const std::filesystem::path& path, const std::string& text);

}  // namespace kestrune::app
