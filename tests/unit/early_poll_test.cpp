// The tray follows what the user just did in a page: the timer window hiding
// and a window of ours losing the focus ask for a poll at once, at most one
// such poll in five seconds.
#include <gtest/gtest.h>

#include "assembly/lifecycle.hpp"
#include "fake/test_app.hpp"
#include "popover/window.hpp"
#include "tray/poller.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using platform::WindowEventKind;

TEST(EarlyPoll, TheTimerWindowHidingOrAWindowLosingTheFocusAsksOnceInFiveSeconds) {
    fake::TestApp t;
    t.add_config_windows();
    struct Step {
        const char* name;
        std::chrono::milliseconds after;  // since the step before
        const char* window;
        WindowEventKind kind;
        bool asks;
    };
    const std::vector<Step> steps = {
        {"the timer window hides", 0ms, "popover", WindowEventKind::Hidden, true},
        {"and loses the focus with it", 0ms, "popover", WindowEventKind::Unfocused, false},
        {"the main window loses the focus soon after", 4900ms, "main", WindowEventKind::Unfocused, false},
        {"five seconds after the first", 100ms, "main", WindowEventKind::Unfocused, true},
        {"the timer window loses the focus later", 6000ms, "popover", WindowEventKind::Unfocused, true},
        {"it gets it back: nothing", 6000ms, "popover", WindowEventKind::Focused, false},
        {"the main window gets it: nothing", 0ms, "main", WindowEventKind::Focused, false},
        {"it is moved: nothing", 0ms, "popover", WindowEventKind::Moved, false},
        {"it hides again", 0ms, "popover", WindowEventKind::Hidden, true},
    };
    for (const Step& step : steps) {
        t.clock.advance(step.after);
        t.state.poll_now.store(false);
        const platform::WindowEvent event{step.kind, {}, {}};
        const auto reply = std::string(step.window) == "popover" ? popover::on_popover_window_event(t.app, event)
                                                                 : app::on_main_window_event(t.app, event);
        EXPECT_EQ(reply, platform::WindowEventReply::Proceed) << step.name;
        EXPECT_EQ(t.state.poll_now.load(), step.asks) << step.name;
    }
}

}  // namespace
}  // namespace kestrune
