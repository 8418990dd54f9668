#include "away/prefs.hpp"

#include <filesystem>

#include "app/log.hpp"
#include "app/settings_file.hpp"

namespace kestrune::away {

namespace {

constexpr const char* no_place_to_read = "Kestrune couldn't find a place to read away time settings.";
constexpr const char* no_place_to_save = "Kestrune couldn't find a place to save away time settings.";
constexpr const char* could_not_read = "Couldn't read away time settings.";
constexpr const char* could_not_save = "Couldn't save away time settings.";
constexpr const char* not_json = "Away time settings aren't valid JSON.";
constexpr const char* not_object = "Away time settings aren't an object.";
constexpr const char* bad_enabled = "enabled has to be true or false.";
constexpr const char* bad_minutes = "minutes has to be a whole number from 1 to 240.";
constexpr const char* bad_arguments = "Away time settings have to be an object.";
constexpr const char* nothing_given = "Give enabled, minutes or both to change away time settings.";

support::Result<bool> read_enabled(const nlohmann::json& value) {
    if (!value.is_boolean()) return support::fail(bad_enabled);
    return value.get<bool>();
}

support::Result<int> read_minutes(const nlohmann::json& value) {
    // Unsigned values beyond the signed range read as negative: refused as well.
    if (value.is_number_integer()) {
        const auto minutes = value.get<std::int64_t>();
        if (minutes >= min_away_minutes && minutes <= max_away_minutes) return static_cast<int>(minutes);
    }
    return support::fail(bad_minutes);
}

// Applies the members present in `object` to `prefs`; the others stay.
support::Status apply_members(const nlohmann::json& object, AwayPrefs& prefs) {
    if (const auto it = object.find("enabled"); it != object.end()) {
        const auto enabled = read_enabled(*it);
        if (!enabled) return support::fail(enabled.error());
        prefs.enabled = *enabled;
    }
    if (const auto it = object.find("minutes"); it != object.end()) {
        const auto minutes = read_minutes(*it);
        if (!minutes) return support::fail(minutes.error());
        prefs.minutes = *minutes;
    }
    return {};
}

}  // namespace

support::Result<AwayPrefs> away_prefs_from_text(std::string_view text) {
    const auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return support::fail(not_json);
    if (!value.is_object()) return support::fail(not_object);
    AwayPrefs prefs;
    if (const auto applied = apply_members(value, prefs); !applied) return support::fail(applied.error());
    return prefs;
}

std::string away_prefs_file_text(const AwayPrefs& prefs) {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["enabled"] = prefs.enabled;
    root["minutes"] = prefs.minutes;
    return root.dump();
}

support::Result<AwayPrefs> load_away_prefs(app::App& app) {
    const auto path = app::settings_file_path(app, away_prefs_file_name, /*create=*/false);
    if (!path) return support::fail(no_place_to_read);
    const auto text = app::read_prefs_text(app, *path, "away", could_not_read);
    if (!text) return support::fail(text.error());
    const std::optional<std::string>& found = *text;
    if (!found) return AwayPrefs{};
    auto prefs = away_prefs_from_text(*found);
    if (!prefs) app::log_line(app, "away: prefs rejected (" + prefs.error() + ")");
    return prefs;
}

support::Status save_away_prefs(app::App& app, const AwayPrefs& prefs) {
    const auto path = app::settings_file_path(app, away_prefs_file_name, /*create=*/true);
    if (!path) return support::fail(no_place_to_save);
    return app::write_prefs_text(app, *path, away_prefs_file_text(prefs), "away", could_not_save);
}

platform::CommandAnswer away_prefs_view(const AwayPrefs& prefs) {
    platform::CommandAnswer view = platform::CommandAnswer::object();
    view["enabled"] = prefs.enabled;
    view["minutes"] = prefs.minutes;
    return view;
}

support::Result<platform::CommandAnswer> away_prefs_command(app::App& app) {
    const auto prefs = load_away_prefs(app);
    if (!prefs) return support::fail(prefs.error());
    return away_prefs_view(*prefs);
}

support::Result<platform::CommandAnswer> set_away_prefs_command(app::App& app, const nlohmann::json& args) {
    if (args.is_null()) return support::fail(nothing_given);
    if (!args.is_object()) return support::fail(bad_arguments);
    // null counts as not given, as for the other commands' arguments.
    nlohmann::json given = nlohmann::json::object();
    for (const char* key : {"enabled", "minutes"})
        if (const auto it = args.find(key); it != args.end() && !it->is_null()) given[key] = *it;
    if (given.empty()) return support::fail(nothing_given);
    // Checked before the file is read, so that a wrong value is named as such.
    AwayPrefs checked;
    if (const auto applied = apply_members(given, checked); !applied) return support::fail(applied.error());

    const auto current = load_away_prefs(app);
    if (!current) return support::fail(current.error());
    AwayPrefs next = *current;
    (void)apply_members(given, next);
    if (next != *current) {
        if (const auto saved = save_away_prefs(app, next); !saved) return support::fail(saved.error());
        app.state.away_prefs_changes.fetch_add(1, std::memory_order_acq_rel);
        app.state.away_doorbell.ring();
    }
    return away_prefs_view(next);
}

}  // namespace kestrune::away
