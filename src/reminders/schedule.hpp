// When the "No timer is running" reminder is due: pure arithmetic on the
// working hours and days in local time.
#pragma once

#include <cstdint>
#include <optional>

#include "reminders/prefs.hpp"

namespace kestrune::reminders {

// One day's working hours: from `start_ms` up to, not including, `end_ms`.
struct WorkingWindow {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    bool operator==(const WorkingWindow&) const = default;
};

// The working hours holding `at_ms`, or else the next ones; none without days.
std::optional<WorkingWindow> working_window_from(const ReminderPrefs& prefs, std::int64_t at_ms);

// Local midnight after the day holding `at_ms`: where "Not today" ends.
std::int64_t next_day_start(std::int64_t at_ms);

// The reminder's due moment, counted `prefs.minutes` from `since_ms` (the
// latest of the session's arrival, the last stop, the last reminder) or from
// the start of the working hours, whichever is later, within working hours
// that have not ended at `now_ms`. At or before `now_ms` means due now. None
// when no working hours are long enough for one.
std::optional<std::int64_t> reminder_due(const ReminderPrefs& prefs, std::int64_t since_ms, std::int64_t now_ms);

}  // namespace kestrune::reminders
