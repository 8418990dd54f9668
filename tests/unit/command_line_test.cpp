/*
 * Checks how arguments become an action, what the help and version texts contain, and that both
 * are printed without touching the platform. The parser is run over a table of argument lists, the
 * help text is compared with the program's own option list, and the last test drives the whole
 * application entry point with a fake platform while capturing standard output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config.hpp"
#include "assembly/command_line.hpp"
#include "assembly/lifecycle.hpp"
#include "fake/fake_platform.hpp"

namespace kestrune {
namespace {

using app::CommandLineAction;

struct ParseCase {
    const char* what;
    std::vector<std::string> args;  // without the program
    CommandLineAction expected;
};

TEST(CommandLine, TheOptionsTable) {
    // The first recognized option decides: --version followed by -h prints the version. Scanning
    // stops at --, so a --help after it still starts the program. Options match only as whole
    // arguments, which keeps option text inside a deep link from counting.
    const ParseCase cases[] = {
        {"no arguments", {}, CommandLineAction::Start},
        {"--help", {"--help"}, CommandLineAction::PrintHelp},
        {"-h", {"-h"}, CommandLineAction::PrintHelp},
        {"--version", {"--version"}, CommandLineAction::PrintVersion},
        {"--autostart is the program's", {"--autostart"}, CommandLineAction::Start},
        {"--show-timer is the program's", {"--show-timer"}, CommandLineAction::Start},
        {"an unknown option starts normally", {"--frobnicate"}, CommandLineAction::Start},
        {"a plain word starts normally", {"help"}, CommandLineAction::Start},
        {"options are whole arguments", {"--help=all"}, CommandLineAction::Start},
        {"options are case-sensitive", {"--HELP", "--Version"}, CommandLineAction::Start},
        {"-v is no version option", {"-v"}, CommandLineAction::Start},
        {"--help among others",
         {"--autostart", "--frobnicate", "--help", "kestrune://auth?code=a1"},
         CommandLineAction::PrintHelp},
        {"--help before --version", {"--help", "--version"}, CommandLineAction::PrintHelp},
        {"--version before --help", {"--version", "-h"}, CommandLineAction::PrintVersion},
        {"a deep link alone", {"kestrune://auth?code=a1B2"}, CommandLineAction::Start},
        {"a deep link carrying option text",
         {"kestrune://auth?code=--help", "kestrune:--version"},
         CommandLineAction::Start},
        {"a deep link beside --version", {"kestrune://auth?code=a1B2", "--version"}, CommandLineAction::PrintVersion},
        {"after -- nothing is an option", {"--", "--help", "--version"}, CommandLineAction::Start},
        {"before -- options count", {"--version", "--", "--help"}, CommandLineAction::PrintVersion},
        {"an empty argument", {""}, CommandLineAction::Start},
    };
    for (const auto& c : cases) {
        // The parser skips the first element as the program, so each case gets a path in front.
        std::vector<std::string> args{"/usr/bin/kestrune"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(app::parse_command_line(args), c.expected) << c.what;
    }
    // The program's own path is never an option.
    EXPECT_EQ(app::parse_command_line({"--help"}), CommandLineAction::Start);
    // An empty list, without even a program name, must be accepted as well.
    EXPECT_EQ(app::parse_command_line({}), CommandLineAction::Start);
}

TEST(CommandLine, HelpDescribesEveryOptionAndVersionNamesTheBuild) {
    const std::string help = app::help_text();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(help.rfind("Usage: kestrune ", 0), 0u) << help;
    EXPECT_EQ(help.back(), '\n');
    for (const auto& option : app::command_line_options) {
        // An option's help line is found by two spaces and its short name, or its long name when
        // it has no short one.
        const auto line = help.find("  " + std::string(option.short_name.empty() ? option.name : option.short_name));
        // This has to be fatal: substr below would throw if given npos as its start.
        ASSERT_NE(line, std::string::npos) << option.name;
        const auto end = help.find('\n', line);
        const std::string text = help.substr(line, end - line);
        // Name and summary are searched in the cut-out line only, so text belonging to another
        // option can't satisfy the check.
        EXPECT_NE(text.find(option.name), std::string::npos) << text;
        EXPECT_NE(text.find(option.summary), std::string::npos) << text;
    }
    EXPECT_NE(help.find("kestrune:"), std::string::npos);

    const auto config = app::build_config();
    // The expected version comes from the build configuration, so a version bump needs no edit
    // here.
    EXPECT_EQ(app::version_text(), "kestrune (Kestrune Desktop) " + config.version + "\n");
}

// --help and --version answer before anything of the shell starts: no
// facility, no build (which needs the display), no loop (where the hand-off
// to a running instance happens).
TEST(CommandLine, HelpAndVersionPrintAndExitBeforeTheShell) {
    const struct {
        std::vector<std::string> args;
        std::string expected_output;
    } cases[] = {
        {{"kestrune", "--autostart", "--help"}, app::help_text()},
        {{"kestrune", "--version"}, app::version_text()},
    };
    for (const auto& c : cases) {
        // A new platform for each case keeps the emptiness checks below about this run alone.
        fake::FakePlatform platform;
        // Capture has to begin before the run; fetching the output also ends it, which lets the
        // next case start its own.
        testing::internal::CaptureStdout();
        EXPECT_EQ(app::run_application(platform, c.args), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected_output);
        EXPECT_TRUE(platform.calls_snapshot().empty()) << c.args.back();
        EXPECT_TRUE(platform.facilities.empty());
    }
}

}  // namespace
}  // namespace kestrune
