// The timer window's small files in the configuration directory: read whole
// as UTF-8 text, replaced whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.hpp"

namespace kestrune::popover {

// Far more than any settings file of ours; a larger file is refused unread.
inline constexpr std::uintmax_t config_text_limit = 1 << 20;

enum class ReadProblem { Missing, Failed };

struct ReadFailure {
    ReadProblem problem = ReadProblem::Failed;
    std::string error;
};

// The whole file as UTF-8 text; a missing file, an unreadable one, one that is
// not UTF-8 or larger than config_text_limit fail with their reason.
std::expected<std::string, ReadFailure> read_text_file(const std::filesystem::path& path);

// Writes beside the file and renames over it, so a crash mid-write never
// leaves half a file.
support::Status replace_text_file(const std::filesystem::path& path, const std::string& text);

// A file of the configuration directory, or nothing: no directory and a
// missing file silently, other failures logged as "popover: could not read …".
std::optional<std::string> read_config_text(app::App& app, const std::string& file_name);

}  // namespace kestrune::popover
