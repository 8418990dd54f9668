// When reminders come: "reminder-prefs.json" in the configuration directory.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"

namespace kestrune::reminders {

inline constexpr const char* reminder_prefs_file_name = "reminder-prefs.json";
inline constexpr int min_reminder_minutes = 1;
inline constexpr int max_reminder_minutes = 240;
inline constexpr int min_long_timer_hours = 1;
inline constexpr int max_long_timer_hours = 24;

struct ReminderPrefs {
    bool enabled = true;
    int minutes = 30;                          // between two "No timer is running" reminders
    std::vector<int> days{1, 2, 3, 4, 5};      // ISO weekdays, ascending, each once
    int from = 9 * 60;                         // the working hours, minutes after local midnight;
    int to = 18 * 60;                          // from before to
    std::optional<int> long_timer_hours = 10;  // none: no notice about a long-running timer
    bool operator==(const ReminderPrefs&) const = default;
};

// "09:00" for 540.
std::string time_of_day_text(int minute_of_day);

// The file's text checked and read (missing members keep their defaults);
// the failure is the user-facing message. Pure: safe for any input.
support::Result<ReminderPrefs> reminder_prefs_from_text(std::string_view text);

// The file's whole content, compact, members in the view's order.
std::string reminder_prefs_file_text(const ReminderPrefs& prefs);

// The saved preferences (the defaults when there is no file); a file that
// cannot be read or is refused fails with the message, after logging why.
support::Result<ReminderPrefs> load_reminder_prefs(app::App& app);
support::Status save_reminder_prefs(app::App& app, const ReminderPrefs& prefs);

// What both commands answer: {"enabled", "minutes", "days", "from", "to",
// "longTimerHours"}, in that order.
platform::CommandAnswer reminder_prefs_view(const ReminderPrefs& prefs);

// The answers of the two commands. The change takes any of the view's members
// (longTimerHours null turns the notice off; null elsewhere counts as not
// given) and refuses anything else with a sentence, writing nothing; a change
// is saved, then the reminder thread follows it.
support::Result<platform::CommandAnswer> reminder_prefs_command(app::App& app);
support::Result<platform::CommandAnswer> set_reminder_prefs_command(app::App& app, const nlohmann::json& args);

}  // namespace kestrune::reminders
