#include "reminders/loop.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/log.hpp"
#include "popover/window.hpp"
#include "reminders/local_time.hpp"
#include "reminders/schedule.hpp"
#include "tray/stop.hpp"

namespace kestrune::reminders {

namespace {

// More chosen actions than this waiting means the thread is stuck; the oldest are dropped.
constexpr std::size_t max_waiting_actions = 64;

platform::Notification no_timer_notification() {
    return {no_timer_id,
            no_timer_title,
            no_timer_body,
            {{open_timer_action, open_timer_label}, {not_today_action, not_today_label}}};
}

platform::Notification long_timer_notification(int hours, const tray::RunningTimer& running) {
    return {long_timer_id,
            long_timer_title(hours),
            long_timer_body(running),
            {{stop_timer_action, stop_timer_label}, {keep_running_action, keep_running_label}}};
}

// Shown, or the failure logged once (then the reminders go on without notifications).
bool show(app::App& app, ReminderLoopState& state, const platform::Notification& notification) {
    const auto shown = app.platform.show_notification(notification);
    if (shown) return true;
    if (!state.no_notifications_logged) {
        app::log_line(app, log_no_notifications + shown.error() + ")");
        state.no_notifications_logged = true;
    }
    return false;
}

void withdraw_reminder(app::App& app, ReminderLoopState& state) {
    if (!state.reminder_shown) return;
    app.platform.withdraw_notification(no_timer_id);
    state.reminder_shown = false;
}

void withdraw_long_timer(app::App& app, ReminderLoopState& state) {
    if (!state.long_timer_shown) return;
    app.platform.withdraw_notification(long_timer_id);
    state.long_timer_shown = false;
}

// At the desk: input within the last five minutes and the screen not locked.
// When that cannot be read the user counts as there (logged once).
bool at_desk(app::App& app, ReminderLoopState& state) {
    const auto reading = app.platform.read_desk();
    if (!reading) {
        if (!state.no_desk_logged) {
            app::log_line(app, log_no_desk_reading + reading.error() + ")");
            state.no_desk_logged = true;
        }
        return true;
    }
    return !reading->locked && reading->idle < away_idle;
}

void take_action(app::App& app, ReminderLoopState& state, const ChosenAction& chosen, std::int64_t now_ms) {
    if (chosen.notification_id == no_timer_id) {
        state.reminder_shown = false;  // an action takes the notification off the screen
        if (chosen.action_id == not_today_action) {
            state.not_before_ms = next_day_start(now_ms);
            app::log_line(app, log_not_today);
        } else if (chosen.action_id == open_timer_action || chosen.action_id == platform::notification_clicked) {
            (void)popover::show_popover(app);  // already logged
        }
        return;
    }
    if (chosen.notification_id != long_timer_id) return;
    state.long_timer_shown = false;
    if (chosen.action_id == stop_timer_action) {
        // Only the timer the notice was about.
        const auto running = app.state.tray_state.with([](const tray::TrayState& s) { return s.running; });
        if (!running || !state.long_timer_noticed || running->started_at != *state.long_timer_noticed) {
            app::log_line(app, log_long_timer_changed);
            return;
        }
        app::log_line(app, log_long_timer_stop);
        (void)tray::request_tray_stop(app);
    } else if (chosen.action_id == platform::notification_clicked) {
        (void)popover::show_popover(app);
    }
}

// Follows the tray state: who is signed in and which timer runs.
void follow_tray(app::App& app, ReminderLoopState& state, std::int64_t now_ms) {
    const auto tray_state = app.state.tray_state.with([](const tray::TrayState& s) { return s; });
    const bool session_arrived =
        tray_state.session && (!state.session || state.session->user_id != tray_state.session->user_id ||
                               state.session->token != tray_state.session->token);
    if (session_arrived) state.since_ms = now_ms;
    if (!tray_state.session) withdraw_reminder(app, state);
    state.session = tray_state.session;

    // While the service cannot be reached the tray shows no timer, but that
    // says nothing of the user's: the last timer known is kept (and with it
    // the long-timer notice's start), and the time before the first answer
    // does not count towards a reminder.
    if (tray_state.session && tray_state.poll_failed) {
        state.in_doubt = true;
        return;
    }
    if (std::exchange(state.in_doubt, false)) state.since_ms = std::max(state.since_ms, now_ms);

    const auto& running = tray_state.running;
    if (running && !state.running) withdraw_reminder(app, state);
    if (state.running && !running) state.since_ms = std::max(state.since_ms, now_ms);  // the last stop
    if (state.running && (!running || running->started_at != state.running->started_at))
        withdraw_long_timer(app, state);
    state.running = running;
}

// The long-timer notice: once per timer start. The moment it is due, when later.
std::optional<std::int64_t> long_timer_step(app::App& app, ReminderLoopState& state, std::int64_t now_ms) {
    if (!state.running || !state.prefs || state.in_doubt) return std::nullopt;
    const auto& running = *state.running;
    const auto& long_timer_hours = state.prefs->long_timer_hours;
    if (!long_timer_hours || state.long_timer_noticed == running.started_at) return std::nullopt;
    const int hours = *long_timer_hours;
    const std::int64_t due_ms = running.started_at * 1000 + std::int64_t{hours} * 3'600'000;
    if (due_ms > now_ms) return due_ms;
    state.long_timer_noticed = running.started_at;
    app::log_line(app, log_long_timer + std::to_string(hours) + " h");
    state.long_timer_shown = show(app, state, long_timer_notification(hours, running));
    return std::nullopt;
}

// The "No timer is running" reminder. The moment it is due next.
std::optional<std::int64_t> no_timer_step(app::App& app, ReminderLoopState& state, std::int64_t now_ms) {
    if (state.running || !state.prefs || state.in_doubt) return std::nullopt;
    const ReminderPrefs& prefs = *state.prefs;
    const std::int64_t since_ms = std::max(state.since_ms, state.not_before_ms);
    const auto due = reminder_due(prefs, since_ms, now_ms);
    if (!due || *due > now_ms) return due;
    // Due: counted anew from now whether or not the user is there to see it.
    state.since_ms = now_ms;
    if (at_desk(app, state)) {
        app::log_line(app, log_reminded);
        // One on screen at a time: the same id replaces the one shown.
        state.reminder_shown = show(app, state, no_timer_notification());
    } else {
        app::log_line(app, log_not_at_desk);
    }
    return reminder_due(prefs, std::max(state.since_ms, state.not_before_ms), now_ms);
}

}  // namespace

std::string long_timer_title(int hours) { return "The timer has been running for " + std::to_string(hours) + " h"; }

std::string long_timer_body(const tray::RunningTimer& running) {
    const std::string since = local_hh_mm(running.started_at * 1000);
    if (running.project_name && !running.project_name->empty())
        return "\u201c" + *running.project_name + "\u201d since " + since + ".";
    return "The timer has run since " + since + ".";
}

void report_chosen_action(app::App& app, const std::string& notification_id, const std::string& action_id) {
    app.state.reminder_actions.with([&](std::vector<ChosenAction>& waiting) {
        if (waiting.size() >= max_waiting_actions) waiting.erase(waiting.begin());
        waiting.push_back({notification_id, action_id});
    });
    app.state.reminder_doorbell.ring();
}

std::optional<std::int64_t> reminder_tick(app::App& app, ReminderLoopState& state) {
    const std::int64_t now_ms = app.clock.wall_millis();
    const auto actions =
        app.state.reminder_actions.with([](std::vector<ChosenAction>& waiting) { return std::exchange(waiting, {}); });
    for (const auto& chosen : actions) take_action(app, state, chosen, now_ms);

    follow_tray(app, state, now_ms);
    state.started = true;

    const std::uint64_t changes = app.state.reminder_prefs_changes.load(std::memory_order_acquire);
    if (!state.prefs || changes != state.prefs_seen) {
        state.prefs_seen = changes;
        auto prefs = load_reminder_prefs(app);  // a refused file is logged there; the defaults apply
        state.prefs = prefs ? *prefs : ReminderPrefs{};
    }
    if (!state.prefs->enabled || !state.session) {
        withdraw_reminder(app, state);
        withdraw_long_timer(app, state);
        return std::nullopt;
    }
    if (!state.prefs->long_timer_hours) withdraw_long_timer(app, state);
    if (now_ms < state.not_before_ms) withdraw_reminder(app, state);

    const auto long_due = long_timer_step(app, state, now_ms);
    const auto reminder_due_ms = no_timer_step(app, state, now_ms);
    if (long_due && reminder_due_ms) return std::min(*long_due, *reminder_due_ms);
    return long_due ? long_due : reminder_due_ms;
}

support::Status start_reminder_loop(app::App& app) {
    app.platform.on_notification_action([&app](const std::string& notification_id, const std::string& action_id) {
        report_chosen_action(app, notification_id, action_id);
    });
    return app.spawn("reminders", [&app] {
        ReminderLoopState state;
        for (;;) {
            const auto next_ms = reminder_tick(app, state);
            if (!next_ms) {
                app.state.reminder_doorbell.wait();
                continue;
            }
            const std::int64_t wait_ms = std::max<std::int64_t>(*next_ms - app.clock.wall_millis(), 0);
            app.state.reminder_doorbell.wait_until(app.clock.monotonic() + std::chrono::milliseconds(wait_ms));
        }
    });
}

}  // namespace kestrune::reminders
