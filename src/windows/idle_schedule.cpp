#include "windows/idle_schedule.hpp"

#include <algorithm>
#include <limits>

namespace kestrune::windows {

IdleStep idle_step(IdleState& state, std::uint64_t idle_ms, std::uint64_t idle_after_ms) {
    IdleStep step;
    if (state.idle_reported && idle_ms < state.last_idle_ms) {
        // Input since the last reading: back.
        state.idle_reported = false;
        step.signal = platform::AwaySignal::Active;
        step.since_ms_ago = idle_ms;
    } else if (!state.idle_reported && idle_ms >= idle_after_ms) {
        state.idle_reported = true;
        step.signal = platform::AwaySignal::Idle;
        step.since_ms_ago = idle_ms;
    }
    state.last_idle_ms = idle_ms;
    if (state.idle_reported) {
        step.next_check_ms = away_check_ms;
    } else {
        const std::uint64_t remaining = idle_after_ms > idle_ms ? idle_after_ms - idle_ms : 0;
        const std::uint64_t capped = std::min<std::uint64_t>(remaining, std::numeric_limits<std::int32_t>::max());
        step.next_check_ms = std::max<std::uint32_t>(static_cast<std::uint32_t>(capped), least_check_ms);
    }
    return step;
}

}  // namespace kestrune::windows
