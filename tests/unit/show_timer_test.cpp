// "--show-timer": the timer window instead of the main window on a second
// start, and after set-up on a first start.
#include <gtest/gtest.h>

#include <algorithm>

#include "assembly/lifecycle.hpp"
#include "fake/test_app.hpp"

namespace kestrune {
namespace {

TEST(ShowTimer, SecondStartShowsTheTimerWindowInsteadOfTheMainWindow) {
    fake::TestApp t;
    t.add_config_windows();
    t.platform.windows.at("main").minimized = true;
    // Hidden beforehand, so that only the second start can have made it visible.
    t.platform.windows.at("popover").visible = false;
    app::on_second_instance(t.app, {"/usr/bin/kestrune", "--show-timer", "kestrune://auth?code=x&state=y"}, "/");
    EXPECT_EQ(t.platform.cli_args_handled.size(), 1u);  // links are handled as usual
    // The log line replaces the value of code with an ellipsis but keeps the other query parts,
    // such as state=y.
    EXPECT_EQ(t.log_messages(),
              std::vector<std::string>{
                  R"(second instance argv: ["/usr/bin/kestrune", "--show-timer", "kestrune://auth?code=…&state=y"])"});
    EXPECT_TRUE(t.platform.windows.at("popover").visible);
    EXPECT_TRUE(t.platform.windows.at("popover").focused);
    // The main window must stay as it was, so both its state and the recorded calls are checked.
    EXPECT_TRUE(t.platform.windows.at("main").minimized);
    EXPECT_EQ(t.platform.count("unminimize main"), 0u);
}

TEST(ShowTimer, OnlyTheExactArgumentAfterTheProgramCounts) {
    EXPECT_TRUE(app::asks_for_timer_window({"kestrune", "--autostart", "--show-timer"}));
    // The first element is the program's own name and is skipped, even when it equals the option.
    EXPECT_FALSE(app::asks_for_timer_window({"--show-timer"}));
    // Neither an added value nor other capitals match.
    EXPECT_FALSE(app::asks_for_timer_window({"kestrune", "--show-timer=1", "--Show-Timer"}));
}

TEST(ShowTimer, FirstStartShowsItAfterSetUp) {
    fake::TestApp t({"kestrune", "--show-timer"});
    t.add_config_windows();
    t.platform.windows.at("popover").visible = false;
    app::setup_application(t.app);
    EXPECT_TRUE(t.platform.windows.at("popover").visible);
    const auto calls = t.platform.calls_snapshot();
    const auto show = std::find(calls.begin(), calls.end(), "show popover");
    const auto handler = std::find(calls.begin(), calls.end(), "on_window_event popover");
    // A missing "show popover" would leave show at the end of the list, and any recorded handler
    // call would then pass the comparison below. A missing handler fails there by itself.
    ASSERT_NE(show, calls.end());
    EXPECT_LT(handler, show);  // its moves are saved from the first show on

    // The counter-check: the same set-up without the argument leaves the timer window hidden.
    fake::TestApp plain;
    plain.add_config_windows();
    plain.platform.windows.at("popover").visible = false;
    app::setup_application(plain.app);
    EXPECT_FALSE(plain.platform.windows.at("popover").visible);
}

}  // namespace
}  // namespace kestrune
