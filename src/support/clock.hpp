// Wall and monotonic time, injectable so that loops can be driven by tests.
#pragma once

#include <chrono>
#include <cstdint>

namespace kestrune::support {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall clock in milliseconds since the Unix epoch (negative before 1970).
    virtual std::int64_t wall_millis() = 0;
    virtual std::chrono::steady_clock::time_point monotonic() = 0;

    // Whole seconds since the Unix epoch; a clock before 1970 gives 0.
    std::int64_t wall_seconds_or_zero() {
        const auto ms = wall_millis();
        return ms < 0 ? 0 : ms / 1000;
    }
};

class SystemClock final : public Clock {
public:
    std::int64_t wall_millis() override;
    std::chrono::steady_clock::time_point monotonic() override;
};

}  // namespace kestrune::support
