#include "bridge/command_channel.hpp"

#include "app/quit.hpp"
#include "bridge/activation.hpp"
#include "bridge/page_retry.hpp"
#include "support/thread.hpp"

namespace kestrune::bridge {

std::optional<std::string> fragment_command(std::string_view url) {
    const auto at = url.find(command_marker);
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(url.substr(at + command_marker.size()));
}

void run_timer_window_command(app::App& app, const std::string& command) {
    auto& shell = app.platform;
    if (command == "hide") {
        (void)shell.hide("popover");
    } else if (command == "quit") {
        (void)shell.set_tray_visible(app::tray_icon_id, false);
        shell.exit(0);
    } else if (command == "open-main") {
        activate_main_window(app);
        (void)shell.hide("popover");
    } else if (command == "open-settings") {
        bridge::note_navigation(app, "main");
        (void)shell.navigate("main", app.config.web_url("/settings"));
        activate_main_window(app);
        (void)shell.hide("popover");
    }
    // "resize:…" is recognised and has no action; anything else does nothing.
}

void command_channel_tick(app::App& app) {
    // The backend answers from its copy of the committed URL (no window, no
    // page: an error); a pass with no command asks the main thread nothing.
    const auto url = app.platform.webview_url("popover");
    if (!url) return;
    const auto command = fragment_command(*url);
    if (!command) return;
    (void)app.platform.eval_script("popover", fragment_reset_script);
    run_timer_window_command(app, *command);
}

}  // namespace kestrune::bridge
