// Local calendar time for the working hours: days, weekdays and times of day
// in the local time zone, daylight-saving changes included.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune::reminders {

struct LocalDay {
    std::int64_t midnight_ms = 0;  // wall clock: the day's first local moment
    int iso_weekday = 1;           // 1 Monday … 7 Sunday
};

// The local day `offset` days after the one holding `at_ms` (0: that day).
LocalDay local_day(std::int64_t at_ms, int offset);

// The moment of the local time of day (minutes after midnight) on that day.
std::int64_t local_moment(const LocalDay& day, int minute_of_day);

// "HH:MM" of a wall-clock instant in local time.
std::string local_hh_mm(std::int64_t at_ms);

}  // namespace kestrune::reminders
