// The desktop commands pages may call.
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"
#include "platform/shell.hpp"

namespace kestrune::bridge {

// The command names, matched exactly.
inline constexpr const char* cmd_set_session = "desktop_set_session";
inline constexpr const char* cmd_show_popover = "desktop_show_popover";
inline constexpr const char* cmd_popover_prefs = "desktop_popover_prefs";
inline constexpr const char* cmd_set_popover_prefs = "desktop_set_popover_prefs";
inline constexpr const char* cmd_away_prefs = "desktop_away_prefs";
inline constexpr const char* cmd_set_away_prefs = "desktop_set_away_prefs";
inline constexpr const char* cmd_reminder_prefs = "desktop_reminder_prefs";
inline constexpr const char* cmd_set_reminder_prefs = "desktop_set_reminder_prefs";
inline constexpr const char* cmd_update_status = "desktop_update_status";
inline constexpr const char* cmd_check_update = "desktop_check_update";
inline constexpr const char* cmd_install_update = "desktop_install_update";

// Selects the handler by exact name; false when the name is not a desktop
// command (the shell then answers with its own error). The responder is
// called exactly once when true is returned, possibly later from another thread.
bool dispatch_desktop_command(app::App& app, const platform::CommandCall& call, platform::CommandResponder respond);

// Reading arguments by JSON key: a missing key or null is "not given"; a value
// of another type is the shell's argument error.
support::Result<std::optional<std::string>> string_argument(const nlohmann::json& args, const std::string& command,
                                                            const std::string& key);
support::Result<std::optional<bool>> bool_argument(const nlohmann::json& args, const std::string& command,
                                                   const std::string& key);

}  // namespace kestrune::bridge
