#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/log_file.hpp"

namespace kestrune::app {

void append_to_log_file(const std::filesystem::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write per line on an append-mode descriptor: lines of concurrent
    // threads and processes do not interleave. A short write (disk full) is
    // not retried; the rest of the line is lost like any failed write.
    ssize_t written = -1;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    (void)::close(fd);
}

}  // namespace kestrune::app
