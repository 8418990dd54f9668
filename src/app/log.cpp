#include "app/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

    const int fd = ::open(current.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string line = "[" + std::to_string(unix_seconds < 0 ? 0 : unix_seconds) + "] ";
    line.append(message);
    line += '\n';
    // One write per line on an append-mode descriptor: lines of concurrent
    // threads and processes do not interleave. A short write (disk full) is
    // not retried; the rest of the line is lost like any failed write.
    ssize_t written = -1;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    (void)::close(fd);
}

void log_line(App& app, std::string_view message) {
    const auto dir = app.platform.config_dir();
    if (!dir) return;
    append_log_line(*dir, app.clock.wall_seconds_or_zero(), message);
}

}  // namespace kestrune::app
