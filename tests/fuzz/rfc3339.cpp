// RFC 3339 date-times, as the running timer's start arrives from the API.
#include <cstdint>

#include "fuzz_check.hpp"
#include "support/rfc3339.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto seconds = support::parse_rfc3339_unix_seconds(fuzz::as_text(data, size));
    if (!seconds) return 0;
    // Years 0000 to 9999, moved by at most a day of offset and a leap second.
    const std::int64_t earliest = support::days_from_civil(0, 1, 1) * 86400 - 86400;
    const std::int64_t latest = support::days_from_civil(10000, 1, 1) * 86400 + 86400;
    FUZZ_CHECK(*seconds >= earliest && *seconds <= latest);
    return 0;
}
