// Launch at login: registered once, on the first run for a user.
#pragma once

#include <string>
#include <vector>

#include "app/app.hpp"

namespace kestrune::app {

inline constexpr const char* autostart_argument = "--autostart";
inline constexpr const char* autostart_marker_file = ".autostart-registered";

// True when one argument equals "--autostart" exactly.
bool started_at_login(const std::vector<std::string>& args);

void register_launch_at_login_once(App& app);

}  // namespace kestrune::app
