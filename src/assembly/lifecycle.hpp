// Start-up, set-up, second start, closing the main window and exit handling.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/quit.hpp"
#include "platform/platform.hpp"

namespace kestrune::app {

inline constexpr const char* deep_link_event = "deep-link://new-url";
inline constexpr const char* building_failed_message = "error while building Kestrune";
inline constexpr const char* no_tray_host_message = "tray: no tray host shows the icon; closing the main window quits";
// Shows the timer window: at the end of set-up, or instead of the main window on a second start.
inline constexpr const char* show_timer_argument = "--show-timer";

// True when one argument after the program's name equals "--show-timer" exactly.
bool asks_for_timer_window(const std::vector<std::string>& args);

// The whole process: prepares the webview environment, registers the
// facilities and hooks, builds the shell and runs its loop. Returns the exit
// code. The background threads are started through `spawn` (tests keep them
// from starting). `version` replaces the compiled-in version (a second build of
// the same objects that differs only in its version).
int run_application(platform::Platform& platform, std::vector<std::string> args,
                    support::Spawner spawn = support::spawn_named, std::optional<std::string> version = std::nullopt);

// The facilities in the order they are registered, single instance first.
std::vector<platform::FacilitySettings> facility_registrations(const Config& config);

// The hooks the shell is built with.
platform::Hooks make_hooks(App& app);

// The set-up hook: runs once when the loop is ready.
void setup_application(App& app);

void on_second_instance(App& app, const std::vector<std::string>& argv, const std::string& cwd);

// The close button minimizes while a tray shows the icon (the icon brings the
// window back); when nothing shows it, the close button quits as "quit" does.
platform::WindowEventReply on_main_window_event(App& app, const platform::WindowEvent& event);

platform::RunEventReply on_run_event(App& app, const platform::RunEvent& event);

}  // namespace kestrune::app
