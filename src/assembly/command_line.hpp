// The program's command line: the options it knows and what each does, and
// the help and version texts. Only --help and --version are acted on here,
// before anything else starts; every other argument (the known ones, unknown
// ones, deep links) goes to the program unchanged, and from a second start on
// to the running instance.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::app {

enum class CommandLineAction {
    Start,         // start the program (or wake the running instance) with the arguments
    PrintHelp,     // print the help to standard output and exit with 0
    PrintVersion,  // print the version to standard output and exit with 0
};

struct CommandLineOption {
    std::string_view name;        // "--help"
    std::string_view short_name;  // "-h", or empty
    std::string_view summary;     // the help's line for it
    CommandLineAction action;     // Start: the program itself looks at it
};

inline constexpr std::array<CommandLineOption, 4> command_line_options{{
    {"--autostart", "", "start with the main window minimized, as the launch at login does", CommandLineAction::Start},
    {"--show-timer", "", "show the timer window (in the running instance when there is one)", CommandLineAction::Start},
    {"--help", "-h", "print this help and exit", CommandLineAction::PrintHelp},
    {"--version", "", "print the version and exit", CommandLineAction::PrintVersion},
}};

// What the command line asks for. `args` is the whole command line, program
// first. Options are whole arguments matched exactly; the first --help or
// --version wins; "--" ends the options (what follows is never one); deep
// links and every other argument leave the action at Start.
CommandLineAction parse_command_line(const std::vector<std::string>& args);

// The help: usage, the options of the table, deep links, files. Ends in a line feed.
std::string help_text();

// One line: the program, its product name and version.
std::string version_text();

}  // namespace kestrune::app
