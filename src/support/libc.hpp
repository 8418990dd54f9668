// The few C library calls whose form differs between the systems, behind one
// name each (libc_posix.cpp, libc_windows.cpp).
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "support/result.hpp"

namespace kestrune::support {

// The broken-down local time of an instant, safe to call from any thread.
std::optional<std::tm> local_time(std::time_t seconds);

// Sets (replaces) an environment variable of this process; only before the
// process starts threads that read the environment.
support::Status set_environment(const std::string& name, const std::string& value);
void unset_environment(const std::string& name);

// Reads the time zone (TZ) again after it changed.
void reload_time_zone();

// The running process's id.
long process_id();

}  // namespace kestrune::support
