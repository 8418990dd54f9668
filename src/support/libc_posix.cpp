#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/libc.hpp"
#include "support/text.hpp"

namespace kestrune::support {

std::string errno_text(int error) {
    char buffer[256];
    // The GNU strerror_r: returns either buffer or a static, immutable text.
    return ::strerror_r(error, buffer, sizeof buffer);
}

std::optional<std::tm> local_time(std::time_t seconds) {
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    return local;
}

support::Status set_environment(const std::string& name, const std::string& value) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): callers set it before threads read it
    if (::setenv(name.c_str(), value.c_str(), 1) != 0) return support::fail(errno_text(errno));
    return {};
}

void unset_environment(const std::string& name) {
    (void)::unsetenv(name.c_str());  // NOLINT(concurrency-mt-unsafe): as above
}

void reload_time_zone() { ::tzset(); }

long process_id() { return static_cast<long>(::getpid()); }

}  // namespace kestrune::support
