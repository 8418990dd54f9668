#include "reminders/prefs.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "app/log.hpp"
#include "app/settings_file.hpp"

namespace kestrune::reminders {

namespace {

constexpr const char* no_place_to_read = "Kestrune couldn't find a place to read reminder settings.";
constexpr const char* no_place_to_save = "Kestrune couldn't find a place to save reminder settings.";
constexpr const char* could_not_read = "Couldn't read reminder settings.";
constexpr const char* could_not_save = "Couldn't save reminder settings.";
constexpr const char* not_json = "Reminder settings aren't valid JSON.";
constexpr const char* not_object = "Reminder settings aren't an object.";
constexpr const char* bad_enabled = "enabled has to be true or false.";
constexpr const char* bad_minutes = "minutes has to be a whole number from 1 to 240.";
constexpr const char* bad_days = "days has to be a list of day numbers from 1 (Monday) to 7 (Sunday).";
constexpr const char* repeated_day = "days has to name each day only once.";
constexpr const char* bad_from = "from has to be a time of day as HH:MM, from 00:00 to 23:59.";
constexpr const char* bad_to = "to has to be a time of day as HH:MM, from 00:00 to 23:59.";
constexpr const char* from_not_before_to = "from has to be before to.";
constexpr const char* bad_long_timer = "longTimerHours has to be a whole number from 1 to 24, or null.";
constexpr const char* bad_arguments = "Reminder settings have to be an object.";
constexpr const char* nothing_given =
    "Give enabled, minutes, days, from, to or longTimerHours to change reminder settings.";

constexpr std::array<const char*, 6> member_names{"enabled", "minutes", "days", "from", "to", "longTimerHours"};

// A whole number within [low, high]; unsigned values beyond the signed range
// read as negative and are refused as well.
std::optional<int> whole_number(const nlohmann::json& value, int low, int high) {
    if (!value.is_number_integer()) return std::nullopt;
    const auto number = value.get<std::int64_t>();
    if (number < low || number > high) return std::nullopt;
    return static_cast<int>(number);
}

// "HH:MM", two digits each, on a 24-hour clock.
std::optional<int> time_of_day(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return std::nullopt;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

support::Result<std::vector<int>> read_days(const nlohmann::json& value) {
    if (!value.is_array()) return support::fail(bad_days);
    std::vector<int> days;
    for (const auto& item : value) {
        const auto day = whole_number(item, 1, 7);
        if (!day) return support::fail(bad_days);
        if (std::find(days.begin(), days.end(), *day) != days.end()) return support::fail(repeated_day);
        days.push_back(*day);
    }
    std::sort(days.begin(), days.end());
    return days;
}

// Applies the members present in `object` to `prefs`; the others stay.
// Members of other names are left to the caller.
support::Status apply_members(const nlohmann::json& object, ReminderPrefs& prefs) {
    if (const auto it = object.find("enabled"); it != object.end()) {
        if (!it->is_boolean()) return support::fail(bad_enabled);
        prefs.enabled = it->get<bool>();
    }
    if (const auto it = object.find("minutes"); it != object.end()) {
        const auto minutes = whole_number(*it, min_reminder_minutes, max_reminder_minutes);
        if (!minutes) return support::fail(bad_minutes);
        prefs.minutes = *minutes;
    }
    if (const auto it = object.find("days"); it != object.end()) {
        auto days = read_days(*it);
        if (!days) return support::fail(days.error());
        prefs.days = std::move(*days);
    }
    if (const auto it = object.find("from"); it != object.end()) {
        const auto from = time_of_day(*it);
        if (!from) return support::fail(bad_from);
        prefs.from = *from;
    }
    if (const auto it = object.find("to"); it != object.end()) {
        const auto to = time_of_day(*it);
        if (!to) return support::fail(bad_to);
        prefs.to = *to;
    }
    if (const auto it = object.find("longTimerHours"); it != object.end()) {
        if (it->is_null()) {
            prefs.long_timer_hours.reset();
        } else {
            const auto hours = whole_number(*it, min_long_timer_hours, max_long_timer_hours);
            if (!hours) return support::fail(bad_long_timer);
            prefs.long_timer_hours = hours;
        }
    }
    return {};
}

template <typename Json>
Json prefs_object(const ReminderPrefs& prefs) {
    Json root = Json::object();
    root["enabled"] = prefs.enabled;
    root["minutes"] = prefs.minutes;
    root["days"] = prefs.days;
    root["from"] = time_of_day_text(prefs.from);
    root["to"] = time_of_day_text(prefs.to);
    if (prefs.long_timer_hours)
        root["longTimerHours"] = *prefs.long_timer_hours;
    else
        root["longTimerHours"] = nullptr;
    return root;
}

}  // namespace

std::string time_of_day_text(int minute_of_day) {
    const int hours = minute_of_day / 60;
    const int minutes = minute_of_day % 60;
    std::string text;
    text += static_cast<char>('0' + hours / 10);
    text += static_cast<char>('0' + hours % 10);
    text += ':';
    text += static_cast<char>('0' + minutes / 10);
    text += static_cast<char>('0' + minutes % 10);
    return text;
}

support::Result<ReminderPrefs> reminder_prefs_from_text(std::string_view text) {
    const auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return support::fail(not_json);
    if (!value.is_object()) return support::fail(not_object);
    ReminderPrefs prefs;
    if (const auto applied = apply_members(value, prefs); !applied) return support::fail(applied.error());
    if (prefs.from >= prefs.to) return support::fail(from_not_before_to);
    return prefs;
}

std::string reminder_prefs_file_text(const ReminderPrefs& prefs) {
    return prefs_object<nlohmann::ordered_json>(prefs).dump();
}

support::Result<ReminderPrefs> load_reminder_prefs(app::App& app) {
    const auto path = app::settings_file_path(app, reminder_prefs_file_name, /*create=*/false);
    if (!path) return support::fail(no_place_to_read);
    const auto text = app::read_prefs_text(app, *path, "reminder", could_not_read);
    if (!text) return support::fail(text.error());
    const std::optional<std::string>& found = *text;
    if (!found) return ReminderPrefs{};
    auto prefs = reminder_prefs_from_text(*found);
    if (!prefs) app::log_line(app, "reminder: prefs rejected (" + prefs.error() + ")");
    return prefs;
}

support::Status save_reminder_prefs(app::App& app, const ReminderPrefs& prefs) {
    const auto path = app::settings_file_path(app, reminder_prefs_file_name, /*create=*/true);
    if (!path) return support::fail(no_place_to_save);
    return app::write_prefs_text(app, *path, reminder_prefs_file_text(prefs), "reminder", could_not_save);
}

platform::CommandAnswer reminder_prefs_view(const ReminderPrefs& prefs) {
    return prefs_object<platform::CommandAnswer>(prefs);
}

support::Result<platform::CommandAnswer> reminder_prefs_command(app::App& app) {
    const auto prefs = load_reminder_prefs(app);
    if (!prefs) return support::fail(prefs.error());
    return reminder_prefs_view(*prefs);
}

support::Result<platform::CommandAnswer> set_reminder_prefs_command(app::App& app, const nlohmann::json& args) {
    if (args.is_null()) return support::fail(nothing_given);
    if (!args.is_object()) return support::fail(bad_arguments);
    nlohmann::json given = nlohmann::json::object();
    for (const auto& [key, value] : args.items()) {
        if (std::find_if(member_names.begin(), member_names.end(), [&](const char* name) { return key == name; }) ==
            member_names.end())
            return support::fail("\u201c" + key + "\u201d is not a reminder setting.");
        // null turns the long-timer notice off; for the others it counts as not given.
        if (!value.is_null() || key == "longTimerHours") given[key] = value;
    }
    if (given.empty()) return support::fail(nothing_given);
    // Checked before the file is read, so that a wrong value is named as such.
    ReminderPrefs checked;
    if (const auto applied = apply_members(given, checked); !applied) return support::fail(applied.error());

    const auto current = load_reminder_prefs(app);
    if (!current) return support::fail(current.error());
    ReminderPrefs next = *current;
    (void)apply_members(given, next);
    if (next.from >= next.to) return support::fail(from_not_before_to);
    if (next != *current) {
        if (const auto saved = save_reminder_prefs(app, next); !saved) return support::fail(saved.error());
        app.state.reminder_prefs_changes.fetch_add(1, std::memory_order_acq_rel);
        app.state.reminder_doorbell.ring();
    }
    return reminder_prefs_view(next);
}

}  // namespace kestrune::reminders
