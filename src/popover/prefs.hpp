// The timer window's two preferences, "popover-prefs.json": whether it stays
// on top and which global shortcut brings it up.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace kestrune::popover {

inline constexpr const char* prefs_file_name = "popover-prefs.json";

struct PopoverPrefs {
    std::optional<std::string> shortcut;  // normalised
    bool always_on_top = false;
    bool operator==(const PopoverPrefs&) const = default;
};

// The file's text checked and read; the failure is the user-facing message.
// Pure: safe for any input (fuzzed).
support::Result<PopoverPrefs> prefs_from_text(std::string_view text);

// The file's whole content: {"alwaysOnTop":…,"shortcut":…}, no line end.
std::string prefs_file_text(const PopoverPrefs& prefs);

support::Result<PopoverPrefs> load_popover_prefs(app::App& app);
support::Status save_popover_prefs(app::App& app, const PopoverPrefs& prefs);

// What both commands answer: alwaysOnTop, alwaysOnTopApplies, shortcut, shortcutError
// (that order is also the byte order the JSON object keeps).
platform::CommandAnswer popover_prefs_view(app::App& app, const PopoverPrefs& prefs);

// Saves and applies a change, putting everything back when a step fails.
support::Result<platform::CommandAnswer> set_popover_prefs(app::App& app, std::optional<bool> always_on_top,
                                                           std::optional<std::string> shortcut, bool set_shortcut);

// Applies the saved always-on-top preference and shortcut at start.
void restore_popover_prefs(app::App& app);

// The answers of the two preference commands.
support::Result<platform::CommandAnswer> popover_prefs_command(app::App& app);
support::Result<platform::CommandAnswer> set_popover_prefs_command(app::App& app, std::optional<bool> always_on_top,
                                                                   std::optional<std::string> shortcut,
                                                                   bool set_shortcut);

}  // namespace kestrune::popover
