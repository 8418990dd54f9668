// The reminders: "No timer is running" every so many minutes of working hours
// while someone is signed in at the desk with no timer running, and a word
// once when a timer has run for long. Their thread sleeps until the next
// moment one can be due, or until the session, the running timer, the
// settings or a chosen action ring its doorbell.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "reminders/prefs.hpp"
#include "tray/tray_state.hpp"

namespace kestrune::reminders {

inline constexpr const char* no_timer_id = "no-timer";
inline constexpr const char* no_timer_title = "No timer is running";
inline constexpr const char* no_timer_body = "Start one so this time counts.";
inline constexpr const char* open_timer_action = "open-timer";
inline constexpr const char* open_timer_label = "Open the timer";
inline constexpr const char* not_today_action = "not-today";
inline constexpr const char* not_today_label = "Not today";

inline constexpr const char* long_timer_id = "long-timer";
inline constexpr const char* stop_timer_action = "stop-timer";
inline constexpr const char* stop_timer_label = "Stop the timer";
inline constexpr const char* keep_running_action = "keep-running";
inline constexpr const char* keep_running_label = "Keep it running";

// Idle for this long or more is away from the desk.
inline constexpr std::chrono::minutes away_idle{5};

inline constexpr const char* log_no_notifications = "reminder: notifications cannot be shown here (";
inline constexpr const char* log_no_desk_reading = "reminder: cannot tell whether the user is at the desk (";
inline constexpr const char* log_reminded = "reminder: no timer is running";
inline constexpr const char* log_not_at_desk = "reminder: due, but the user is not at the desk";
inline constexpr const char* log_not_today = "reminder: not today";
inline constexpr const char* log_long_timer = "reminder: the timer has been running for ";
inline constexpr const char* log_long_timer_stop = "reminder: stopping the timer";
inline constexpr const char* log_long_timer_changed = "reminder: not stopped, the timer changed meanwhile";

struct ReminderLoopState {
    bool started = false;                // the first tick has run
    std::optional<ReminderPrefs> prefs;  // as last read
    std::uint64_t prefs_seen = 0;        // reminder_prefs_changes when they were read
    std::optional<tray::Session> session;
    std::optional<tray::RunningTimer> running;  // the last one known
    // The latest poll failed: whether a timer runs is not known, so neither
    // reminder comes; the count starts again from the first answer.
    bool in_doubt = false;
    // The latest of the session's arrival, the last stop and the last reminder.
    std::int64_t since_ms = 0;
    std::int64_t not_before_ms = 0;  // "Not today": none of the reminders before this
    bool reminder_shown = false;
    std::optional<std::int64_t> long_timer_noticed;  // the start of the timer pointed out
    bool long_timer_shown = false;
    bool no_notifications_logged = false;
    bool no_desk_logged = false;
};

// "The timer has been running for 10 h".
std::string long_timer_title(int hours);
// "“Acme Website” since 08:02." (local time), "The timer has run since 08:02." without a project.
std::string long_timer_body(const tray::RunningTimer& running);

// What the notification facility reports: queued, and the thread woken.
void report_chosen_action(app::App& app, const std::string& notification_id, const std::string& action_id);

// One step: takes the chosen actions, follows the tray state and the
// settings, shows what is due. The next moment something can be due (wall
// clock), or none when only a change can bring one.
std::optional<std::int64_t> reminder_tick(app::App& app, ReminderLoopState& state);

// Starts the reminder thread: a tick, then sleep until the moment it gave or the doorbell.
support::Status start_reminder_loop(app::App& app);

}  // namespace kestrune::reminders
