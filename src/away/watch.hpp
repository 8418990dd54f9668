// The away watch: while the tray shows a running timer, listens to the away
// source; when the user comes back after long enough away with that timer
// still running, asks about the time (see question.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/app.hpp"
#include "away/prefs.hpp"

namespace kestrune::away {

inline constexpr const char* log_no_away_source = "away: time away cannot be noticed here (";
// More reports than this waiting means the watch is stuck; the oldest are dropped.
inline constexpr std::size_t max_waiting_events = 256;

struct AwayLoopState {
    bool watching = false;
    std::chrono::milliseconds watched_idle{0};  // the idle time the watch was started with
    std::optional<AwayPrefs> prefs;             // as last read
    std::uint64_t prefs_seen = 0;               // away_prefs_changes when they were read
    bool no_source_logged = false;
    // The time away under way: what keeps the user away, and since when.
    bool idle = false;
    bool locked = false;
    bool sleeping = false;
    std::optional<std::int64_t> since_ms;
    std::int64_t timer_started_at = 0;  // the running timer's start when the time away began
};

// What the away source hands to the watch: queued, and the watch woken.
void report_away_event(app::App& app, const platform::AwayEvent& event);

// One step: takes the reports waiting, then starts or stops the watch to
// match the tray state's running timer and the preferences.
void away_tick(app::App& app, AwayLoopState& state);

// Starts the watch's thread: a tick, then sleep until the away doorbell rings.
support::Status start_away_loop(app::App& app);

}  // namespace kestrune::away
