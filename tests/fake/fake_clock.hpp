// A clock the test moves by hand.
#pragma once

#include <atomic>

#include "support/clock.hpp"

namespace kestrune::fake {

// Answers both clocks from two atomic millisecond counters that advance moves by the same amount.
// The two additions are separate steps, so a reader on another thread can see one counter moved
// before the other.
class FakeClock final : public support::Clock {
public:
    std::int64_t wall_millis() override { return wall_ms.load(); }
    std::chrono::steady_clock::time_point monotonic() override {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(mono_ms.load()));
    }
    void advance(std::chrono::milliseconds by) {
        wall_ms += by.count();
        mono_ms += by.count();
    }

    std::atomic<std::int64_t> wall_ms{1'700'000'000'000};
    std::atomic<std::int64_t> mono_ms{1'000'000};
};

}  // namespace kestrune::fake
