// The automatic update checks: the first 10 seconds after set-up, then about
// hourly, sooner after a busy run, backing off after failed checks.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/app.hpp"
#include "update/tray_flow.hpp"

namespace kestrune::update {

inline constexpr std::chrono::seconds first_check_delay{10};
inline constexpr std::chrono::seconds check_tick{60};
inline constexpr std::int64_t check_interval_ms = 3'600'000;
inline constexpr std::int64_t busy_retry_ms = 60'000;

struct UpdateLoopState {
    std::int64_t due_wall_ms = 0;
    std::uint32_t failures = 0;  // consecutive failed checks; saturates
};

// The loop's state right after its first sleep: due now, no failures.
UpdateLoopState start_update_loop(app::App& app);

// How long after a run ends the next one is due.
std::int64_t next_check_delay_ms(UpdateOutcome outcome, std::uint32_t failures);

// One step on the wall clock of app.clock: pulls a due time more than an
// hour ahead back to an hour (the clock was set back), and runs the flow in
// automatic mode when it is due. Returns the run's outcome, if there was one.
std::optional<UpdateOutcome> update_loop_tick(app::App& app, UpdateLoopState& state);

// Starts the automatic-check thread: sleeps 10 seconds, then ticks every 60.
support::Status start_update_scheduler(app::App& app);

}  // namespace kestrune::update
