#include "reminders/local_time.hpp"

#include <ctime>
#include <mutex>

#include "support/libc.hpp"

namespace kestrune::reminders {

namespace {

// std::mktime reads and may set the process's time zone state.
std::mutex local_time_mutex;

std::time_t to_time(std::int64_t ms) { return static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000)); }

std::tm local_tm(std::int64_t ms) { return support::local_time(to_time(ms)).value_or(std::tm{}); }

// The local date and time in `fields` as a moment (fields out of range roll over).
std::int64_t from_local(std::tm fields, int* weekday) {
    fields.tm_isdst = -1;
    std::time_t seconds = 0;
    {
        std::lock_guard lock(local_time_mutex);
        seconds = std::mktime(&fields);
    }
    if (weekday != nullptr) *weekday = fields.tm_wday == 0 ? 7 : fields.tm_wday;
    return static_cast<std::int64_t>(seconds) * 1000;
}

}  // namespace

LocalDay local_day(std::int64_t at_ms, int offset) {
    std::tm fields = local_tm(at_ms);
    fields.tm_mday += offset;
    fields.tm_hour = fields.tm_min = fields.tm_sec = 0;
    LocalDay day;
    day.midnight_ms = from_local(fields, &day.iso_weekday);
    return day;
}

std::int64_t local_moment(const LocalDay& day, int minute_of_day) {
    // From the day's noon, clear of any daylight-saving change at midnight.
    std::tm fields = local_tm(day.midnight_ms + std::int64_t{12} * 3'600'000);
    fields.tm_hour = minute_of_day / 60;
    fields.tm_min = minute_of_day % 60;
    fields.tm_sec = 0;
    return from_local(fields, nullptr);
}

std::string local_hh_mm(std::int64_t at_ms) {
    const std::tm local = local_tm(at_ms);
    char text[8];
    if (std::strftime(text, sizeof text, "%H:%M", &local) == 0) return "--:--";
    return text;
}

}  // namespace kestrune::reminders
