#include "away/watch.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/log.hpp"
#include "away/question.hpp"
#include "support/thread.hpp"

namespace kestrune::away {

namespace {

using platform::AwaySignal;

void reset_time_away(AwayLoopState& state) {
    state.idle = state.locked = state.sleeping = false;
    state.since_ms.reset();
    state.timer_started_at = 0;
}

// A time away begins (or an earlier start comes to light: idle since before the lock).
void begin_away(AwayLoopState& state, std::int64_t at_ms, const tray::RunningTimer& running) {
    if (!state.since_ms) {
        state.since_ms = at_ms;
        state.timer_started_at = running.started_at;
    } else {
        state.since_ms = std::min(*state.since_ms, at_ms);
    }
}

// The user is back once nothing keeps them away: no idle, no lock, no sleep.
void maybe_back(app::App& app, AwayLoopState& state, std::int64_t at_ms,
                const std::optional<tray::RunningTimer>& running) {
    if (!state.since_ms || state.idle || state.locked || state.sleeping) return;
    // Time away before the timer started is none of the timer's.
    const std::int64_t from_ms = std::max(*state.since_ms, state.timer_started_at * 1000);
    const std::int64_t started_at = state.timer_started_at;
    reset_time_away(state);
    const std::int64_t threshold_ms = std::int64_t{state.prefs ? state.prefs->minutes : default_away_minutes} * 60'000;
    if (at_ms - from_ms < threshold_ms) return;

    AwayQuestion question;
    question.from_ms = from_ms;
    question.to_ms = at_ms;
    question.timer_started_at = started_at;
    // A question still open takes any time away as its own, whatever runs now.
    const bool open = app.state.away_question.with([](const std::optional<AwayQuestion>& q) { return q.has_value(); });
    if (!open && (!running || running->started_at != started_at)) {
        app::log_line(app, log_stopped_meanwhile);
        return;
    }
    if (running) {
        question.timer_started_at_text = running->started_at_text;
        question.project_name = running->project_name;
    }
    (void)open_away_question(app, question);
}

void take_event(app::App& app, AwayLoopState& state, const platform::AwayEvent& event,
                const std::optional<tray::RunningTimer>& running) {
    switch (event.signal) {
        case AwaySignal::Idle:
        case AwaySignal::Locked:
        case AwaySignal::Sleeping:
            // A time away begins only while a timer runs; the watch stops right after otherwise.
            if (!running) return;
            (event.signal == AwaySignal::Idle     ? state.idle
             : event.signal == AwaySignal::Locked ? state.locked
                                                  : state.sleeping) = true;
            begin_away(state, event.at_ms, *running);
            return;
        case AwaySignal::Active: state.idle = false; break;
        case AwaySignal::Unlocked: state.locked = false; break;
        case AwaySignal::Resumed: state.sleeping = false; break;
    }
    maybe_back(app, state, event.at_ms, running);
}

}  // namespace

void report_away_event(app::App& app, const platform::AwayEvent& event) {
    app.state.away_events.with([&](std::vector<platform::AwayEvent>& waiting) {
        if (waiting.size() >= max_waiting_events) waiting.erase(waiting.begin());
        waiting.push_back(event);
    });
    app.state.away_doorbell.ring();
}

void away_tick(app::App& app, AwayLoopState& state) {
    const auto events = app.state.away_events.with(
        [](std::vector<platform::AwayEvent>& waiting) { return std::exchange(waiting, {}); });
    const auto running = app.state.tray_state.with([](const tray::TrayState& s) { return s.running; });

    // Reports from a watch that has been stopped are old news.
    if (state.watching)
        for (const auto& event : events) take_event(app, state, event, running);

    bool want = false;
    if (running) {
        const std::uint64_t changes = app.state.away_prefs_changes.load(std::memory_order_acquire);
        if (!state.prefs || changes != state.prefs_seen) {
            state.prefs_seen = changes;
            auto prefs = load_away_prefs(app);  // a refused file is logged there; the defaults apply
            state.prefs = prefs ? *prefs : AwayPrefs{};
        }
        want = state.prefs->enabled;
    }
    const std::chrono::milliseconds idle_after =
        std::chrono::minutes(state.prefs ? state.prefs->minutes : default_away_minutes);

    if (state.watching && (!want || idle_after != state.watched_idle)) {
        // The timer stopped (or was turned off) while the user is still away:
        // a time away already long enough would have asked; say why it won't.
        if (!running && state.since_ms) {
            const std::int64_t from_ms = std::max(*state.since_ms, state.timer_started_at * 1000);
            const std::int64_t threshold_ms =
                std::int64_t{state.prefs ? state.prefs->minutes : default_away_minutes} * 60'000;
            if (app.clock.wall_millis() - from_ms >= threshold_ms) app::log_line(app, log_stopped_meanwhile);
        }
        app.platform.stop_away_watch();
        state.watching = false;
        reset_time_away(state);
    }
    if (want && !state.watching) {
        const auto started = app.platform.start_away_watch(
            idle_after, [&app](const platform::AwayEvent& e) { report_away_event(app, e); });
        if (started) {
            state.watching = true;
            state.watched_idle = idle_after;
        } else if (!state.no_source_logged) {
            app::log_line(app, log_no_away_source + started.error() + ")");
            state.no_source_logged = true;
        }
    }
}

support::Status start_away_loop(app::App& app) {
    return app.spawn("away-watch", [&app] {
        AwayLoopState state;
        for (;;) {
            away_tick(app, state);
            app.state.away_doorbell.wait();
        }
    });
}

}  // namespace kestrune::away
