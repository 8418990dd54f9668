// When input has been idle long enough, when it came back, and when to look
// again: a reading of the idle time is taken only when the answer can have
// changed (at the moment the idle time would be reached, or, while away,
// once a second to notice the next input).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/away.hpp"

namespace kestrune::windows {

// While away, how often the idle time is read to notice input again.
inline constexpr std::uint32_t away_check_ms = 1000;
// The shortest wait before the next reading.
inline constexpr std::uint32_t least_check_ms = 100;

struct IdleState {
    bool idle_reported = false;
    std::uint64_t last_idle_ms = 0;
};

struct IdleStep {
    std::optional<platform::AwaySignal> signal;  // Idle or Active
    std::uint64_t since_ms_ago = 0;              // the state began this long before the reading
    std::uint32_t next_check_ms = 0;
};

// One reading of the idle time against `idle_after_ms`.
IdleStep idle_step(IdleState& state, std::uint64_t idle_ms, std::uint64_t idle_after_ms);

// The idle time from a tick count and the last input's tick (both wrap after 49.7 days).
inline std::uint64_t idle_since(std::uint32_t now_tick, std::uint32_t last_input_tick) {
    return static_cast<std::uint32_t>(now_tick - last_input_tick);
}

}  // namespace kestrune::windows
