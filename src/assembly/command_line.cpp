/*
 * Decides from the arguments whether to print a text or start the program, and builds the texts to
 * print. The parser and the help both walk the same option table, so a new row there is recognised
 * and listed without further changes here.
 */
#include "assembly/command_line.hpp"

#include <algorithm>

#include "app/config_values.hpp"

namespace kestrune::app {

namespace {

constexpr std::string_view options_end = "--";

// Without the check for an empty short name, an empty argument would match every option that has
// none.
bool names(const CommandLineOption& option, std::string_view arg) {
    return arg == option.name || (!option.short_name.empty() && arg == option.short_name);
}

std::string option_label(const CommandLineOption& option) {
    std::string label;
    if (!option.short_name.empty()) label = std::string(option.short_name) + ", ";
    return label + std::string(option.name);
}

}  // namespace

// Starts at 1 to skip the program's name. "--show-timer --version" gives PrintVersion, since
// options marked Start do not end the search, while "-- --help" gives Start.
CommandLineAction parse_command_line(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == options_end) break;
        for (const auto& option : command_line_options)
            if (option.action != CommandLineAction::Start && names(option, args[i])) return option.action;
    }
    return CommandLineAction::Start;
}

std::string help_text() {
    // A first pass finds the widest label so that the summaries line up. "--show-timer" sets it at
    // 12, and "-h, --help" with its 10 characters gets two spaces more.
    std::size_t width = 0;
    for (const auto& option : command_line_options) width = std::max(width, option_label(option).size());

    std::string text =
        "Usage: kestrune [OPTION...] [kestrune:LINK...]\n"
        "\n"
        "Kestrune Desktop: the Kestrune time-tracking service in a window of its own,\n"
        "the running timer in the tray, and a timer window a click or a shortcut away.\n"
        "\n"
        "Options:\n";
    for (const auto& option : command_line_options) {
        std::string label = option_label(option);
        label.resize(width, ' ');
        text += "  " + label + "  " + std::string(option.summary) + "\n";
    }
    text +=
        "\n"
        "A kestrune: link, as the browser hands it over at the end of a sign-in,\n"
        "completes the sign-in in the main window. Kestrune runs once per user:\n"
        "starting it again wakes the running instance and hands it the arguments.\n"
        "\n"
        "Files, in $XDG_CONFIG_HOME (by default ~/.config):\n"
        "  app.kestrune.desktop/desktop.log         the diagnostic log\n"
        "  app.kestrune.desktop/                    settings\n"
        "  autostart/app.kestrune.desktop.desktop   the start at login\n"
        "\n"
        "See kestrune(1) for more.\n";
    return text;
}

std::string version_text() { return std::string("kestrune (Kestrune Desktop) ") + build_values::version + "\n"; }

}  // namespace kestrune::app
