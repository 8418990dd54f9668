// Whether time away is asked about, and from how many minutes: "away-prefs.json".
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace kestrune::away {

inline constexpr const char* away_prefs_file_name = "away-prefs.json";
inline constexpr int min_away_minutes = 1;
inline constexpr int max_away_minutes = 240;
inline constexpr int default_away_minutes = 10;

struct AwayPrefs {
    bool enabled = true;
    int minutes = default_away_minutes;
    bool operator==(const AwayPrefs&) const = default;
};

// The file's text checked and read (missing members keep their defaults);
// the failure is the user-facing message. Pure: safe for any input.
support::Result<AwayPrefs> away_prefs_from_text(std::string_view text);

// The file's whole content: {"enabled":…,"minutes":…}, no line end.
std::string away_prefs_file_text(const AwayPrefs& prefs);

// The saved preferences (the defaults when there is no file); a file that
// cannot be read or is refused fails with the message, after logging why.
support::Result<AwayPrefs> load_away_prefs(app::App& app);
support::Status save_away_prefs(app::App& app, const AwayPrefs& prefs);

// What both commands answer: {"enabled": …, "minutes": …}.
platform::CommandAnswer away_prefs_view(const AwayPrefs& prefs);

// The answers of the two commands. The change takes the page's arguments as
// given ("enabled", "minutes", either or both) and refuses anything else with
// a sentence; a change is saved, then the away watch follows it.
support::Result<platform::CommandAnswer> away_prefs_command(app::App& app);
support::Result<platform::CommandAnswer> set_away_prefs_command(app::App& app, const nlohmann::json& args);

}  // namespace kestrune::away
