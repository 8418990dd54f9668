#include "app/log.hpp"
#include "app/log_file.hpp"

#include <string>
#include <system_error>

namespace kestrune::app {

void append_log_line(const std::filesystem::path& dir, std::int64_t unix_seconds, std::string_view message) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::create_directories(dir, ignored);

    const fs::path current = dir / log_file_name;
    std::error_code size_error;
    const auto size = fs::file_size(current, size_error);
    if (!size_error && size > log_rotation_threshold) fs::rename(current, dir / rotated_log_file_name, ignored);

    std::string line = "[" + std::to_string(unix_seconds < 0 ? 0 : unix_seconds) + "] ";
    line.append(message);
    line += '\n';
    append_to_log_file(current, line);
}

void log_line(App& app, std::string_view message) {
    const auto dir = app.platform.config_dir();
    if (!dir) return;
    append_log_line(*dir, app.clock.wall_seconds_or_zero(), message);
}

}  // namespace kestrune::app
