// The timer window's URL-fragment command channel: the timer page puts a
// command behind "#__cmd__:" in its own URL; the page watch reads it when the URL
// changes, clears the fragment and carries the command out.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace kestrune::bridge {

inline constexpr std::string_view command_marker = "#__cmd__:";
inline constexpr const char* fragment_reset_script = "window.location.hash = ''";

// The command text after the first marker, if the URL carries one.
std::optional<std::string> fragment_command(std::string_view url);

// One pass of the watch.
void command_channel_tick(app::App& app);

// Carries one command out (unknown commands do nothing).
void run_timer_window_command(app::App& app, const std::string& command);

}  // namespace kestrune::bridge
