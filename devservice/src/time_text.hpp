// Times as the dev service writes them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kestrune::devservice {

// RFC 3339 in UTC with milliseconds, e.g. 2025-03-04T05:06:07.089Z.
std::string rfc3339_utc(std::chrono::system_clock::time_point when);

// CLOCK_MONOTONIC now, in nanoseconds.
std::int64_t monotonic_ns();

// Nanoseconds as seconds with nine decimals, e.g. 1234.000000567.
std::string seconds_text(std::int64_t nanoseconds);

}  // namespace kestrune::devservice
