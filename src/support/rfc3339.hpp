// RFC 3339 date-times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::support {

// The instant of an RFC 3339 date-time ("2024-05-01T09:30:00.250+02:00") as
// whole Unix seconds in UTC, the fraction dropped. The date and time may be
// separated by "T", "t" or a space; the offset is "Z", "z" or "+hh:mm"/"-hh:mm".
// Anything else, or a field out of range, gives nothing.
std::optional<std::int64_t> parse_rfc3339_unix_seconds(std::string_view text);

// An instant as an RFC 3339 date-time in UTC, whole seconds: "2024-05-01T07:30:00Z".
std::string format_rfc3339_utc(std::int64_t unix_seconds);

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace kestrune::support
