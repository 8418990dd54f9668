// The update flow that talks to the user through dialogs, and its tray trigger.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.hpp"

namespace kestrune::update {

inline constexpr const char* update_title = "Update Kestrune";
inline constexpr const char* update_failed_title = "Update failed";
inline constexpr const char* already_checking_text =
    "Kestrune is already checking for an update. If a window about it is open, answer it there.";
inline constexpr const char* check_connection_text = "Check the internet connection and try again.";
inline constexpr const char* closes_briefly_text = "The app will close briefly while it installs.";
inline constexpr const char* keep_using_text =
    "You can keep using this version — try again later, or ask your administrator for a fresh installer.";
inline constexpr const char* install_now_label = "Install now";
inline constexpr const char* later_label = "Later";
inline constexpr std::int64_t later_quiet_ms = 86'400'000;
// Who did not answer when an update's transport failure is told in the
// user's words: "the update server took too long to answer".
inline constexpr const char* update_server_words = "the update server";

enum class UpdateOutcome { Done, CheckFailed, Busy };

// One run: check, ask, install. Blocks for as long as a dialog is open or a
// package installs; never call it on the main thread.
UpdateOutcome run_update_flow(app::App& app, bool interactive);

// A blocking information dialog with one button.
void show_update_message(app::App& app, const std::string& title, const std::string& text);

// "Check for updates…": runs the flow interactively on a thread of its own.
support::Status spawn_tray_update_check(app::App& app);

}  // namespace kestrune::update
