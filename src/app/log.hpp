// The diagnostic log: "desktop.log" in the configuration directory, with one
// rotated predecessor "desktop.log.1".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/app.hpp"

namespace kestrune::app {

inline constexpr std::uintmax_t log_rotation_threshold = 524288;
inline constexpr const char* log_file_name = "desktop.log";
inline constexpr const char* rotated_log_file_name = "desktop.log.1";

// Appends one line; never fails towards the caller.
void log_line(App& app, std::string_view message);

// The same, into a known directory at a known time.
void append_log_line(const std::filesystem::path& dir, std::int64_t unix_seconds, std::string_view message);

}  // namespace kestrune::app
