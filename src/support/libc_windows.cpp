#include <process.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/libc.hpp"
#include "support/text.hpp"

namespace kestrune::support {

std::string errno_text(int error) {
    char buffer[256] = {};
    if (::strerror_s(buffer, sizeof buffer, error) != 0) return "error " + std::to_string(error);
    return buffer;
}

std::optional<std::tm> local_time(std::time_t seconds) {
    std::tm local{};
    if (::localtime_s(&local, &seconds) != 0) return std::nullopt;
    return local;
}

support::Status set_environment(const std::string& name, const std::string& value) {
    // The C runtime's copy and the process's own block both change: a child
    // process (the webview runtime) sees the new value.
    if (value.empty()) return support::fail("an empty value would remove " + name);
    if (const errno_t error = ::_putenv_s(name.c_str(), value.c_str()); error != 0)
        return support::fail(errno_text(error));
    return {};
}

void unset_environment(const std::string& name) { (void)::_putenv_s(name.c_str(), ""); }

void reload_time_zone() { ::_tzset(); }

long process_id() { return static_cast<long>(::_getpid()); }

}  // namespace kestrune::support
