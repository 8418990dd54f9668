/*
 * Runs the update flow in automatic mode on a thread of its own that lasts as long as the program.
 * Each tick compares the wall clock with the due time in UpdateLoopState, and a finished run sets
 * the next due time from its outcome.
 */
#include "update/scheduler.hpp"

#include <limits>
#include <thread>

namespace kestrune::update {

UpdateLoopState start_update_loop(app::App& app) {
    return UpdateLoopState{.due_wall_ms = app.clock.wall_millis(), .failures = 0};
}

std::int64_t next_check_delay_ms(UpdateOutcome outcome, std::uint32_t failures) {
    switch (outcome) {
        case UpdateOutcome::Done: return check_interval_ms;
        case UpdateOutcome::Busy: return busy_retry_ms;
        case UpdateOutcome::CheckFailed:
            // The count already includes the check that just failed: the first failure waits 5
            // minutes, the second 15, later ones an hour.
            if (failures <= 1) return 300'000;
            if (failures == 2) return 900'000;
            return check_interval_ms;
    }
    return check_interval_ms;
}

std::optional<UpdateOutcome> update_loop_tick(app::App& app, UpdateLoopState& state) {
    const std::int64_t now = app.clock.wall_millis();
    if (state.due_wall_ms - now > check_interval_ms) state.due_wall_ms = now + check_interval_ms;
    if (now < state.due_wall_ms) return std::nullopt;

    const UpdateOutcome outcome = run_update_flow(app, false);
    // A busy run leaves the count alone, since it checked nothing.
    if (outcome == UpdateOutcome::Done) state.failures = 0;
    if (outcome == UpdateOutcome::CheckFailed && state.failures < std::numeric_limits<std::uint32_t>::max())
        ++state.failures;
    // From the end of the run, however long its question stayed open.
    state.due_wall_ms = app.clock.wall_millis() + next_check_delay_ms(outcome, state.failures);
    return outcome;
}

support::Status start_update_scheduler(app::App& app) {
    return app.spawn("update-check", [&app] {
        std::this_thread::sleep_for(first_check_delay);
        UpdateLoopState state = start_update_loop(app);
        for (;;) {
            (void)update_loop_tick(app, state);
            std::this_thread::sleep_for(check_tick);
        }
    });
}

}  // namespace kestrune::update
