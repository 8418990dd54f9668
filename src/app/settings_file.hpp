// The program's small settings files in the configuration directory: read
// whole as UTF-8 text, replaced whole. Every settings file goes through these.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kestrune::app {

struct App;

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

// A settings file of one area ("away", "popover", "reminder") as its loader
// wants it: the text, or none when the file is missing (the defaults apply).
// A file that cannot be read is logged ("<area>: could not read prefs (<why>)")
// and fails with `failure`, the sentence for the page.
support::Result<std::optional<std::string>> read_prefs_text(App& app, const std::filesystem::path& path,
                                                            std::string_view area, std::string_view failure);

// Replaces a settings file of one area; a failed write is logged ("<area>:
// prefs write failed (<why>)") and fails with `failure`.
support::Status write_prefs_text(App& app, const std::filesystem::path& path, const std::string& text,
                                 std::string_view area, std::string_view failure);

// The settings file `name` in the configuration directory, which is made
// first when `create`; none where the platform has no such directory.
std::optional<std::filesystem::path> settings_file_path(App& app, std::string_view name, bool create);

}  // namespace kestrune::app
