#include "reminders/schedule.hpp"

#include <algorithm>

#include "reminders/local_time.hpp"

namespace kestrune::reminders {

namespace {

// A week and a day: every weekday comes up once, and today's again.
constexpr int days_looked_ahead = 8;

}  // namespace

std::optional<WorkingWindow> working_window_from(const ReminderPrefs& prefs, std::int64_t at_ms) {
    if (prefs.days.empty() || prefs.from >= prefs.to) return std::nullopt;
    for (int offset = 0; offset < days_looked_ahead; ++offset) {
        const LocalDay day = local_day(at_ms, offset);
        if (std::find(prefs.days.begin(), prefs.days.end(), day.iso_weekday) == prefs.days.end()) continue;
        const WorkingWindow window{local_moment(day, prefs.from), local_moment(day, prefs.to)};
        if (window.end_ms > at_ms) return window;
    }
    return std::nullopt;
}

std::int64_t next_day_start(std::int64_t at_ms) { return local_day(at_ms, 1).midnight_ms; }

std::optional<std::int64_t> reminder_due(const ReminderPrefs& prefs, std::int64_t since_ms, std::int64_t now_ms) {
    const std::int64_t interval_ms = std::int64_t{prefs.minutes} * 60'000;
    std::int64_t from_ms = now_ms;
    for (int window_count = 0; window_count < days_looked_ahead; ++window_count) {
        const auto window = working_window_from(prefs, from_ms);
        if (!window) return std::nullopt;
        const std::int64_t due_ms = std::max(since_ms, window->start_ms) + interval_ms;
        if (due_ms < window->end_ms) return due_ms;
        from_ms = window->end_ms;
    }
    return std::nullopt;
}

}  // namespace kestrune::reminders
