/*
 * Checks how the main window is brought back to the user and how the timer window is sent to its
 * home page. The placement rule is tested first as a pure function of window rectangle and
 * monitors. The activation tests then run the whole sequence against the fake platform and read
 * the resulting window state. The reload is queued as a named thread, which the test runs itself.
 */
#include <gtest/gtest.h>

#include "bridge/activation.hpp"
#include "fake/test_app.hpp"

namespace kestrune {
namespace {

using bridge::Placement;
using platform::Monitor;

const Monitor primary{"primary", {0, 0}, {1920, 1080}, 1.0};
// Starts where the primary ends, at x = 1920, and is smaller, so a result shows which monitor was
// used.
const Monitor right{"right", {1920, 0}, {1280, 1024}, 1.0};

struct GeometryCase {
    const char* name;
    platform::PhysicalPosition position;
    platform::PhysicalSize size;
    // Empty means that the window stays where it is.
    std::optional<Placement> expected;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }
};

class OnScreen : public testing::TestWithParam<GeometryCase> {};

TEST_P(OnScreen, Placement) {
    EXPECT_EQ(bridge::on_screen_placement(GetParam().position, GetParam().size, {primary, right}, primary),
              GetParam().expected);
}

// A window that has to move is cut to the monitor's size and centred: 1280x800 on 1920x1080 goes
// to ((1920-1280)/2, (1080-800)/2) = (320, 140). Halves round up, so 1001x801 gives 459.5 and
// 139.5, hence (460, 140). A top edge at -11 is still accepted while -13 is not.
INSTANTIATE_TEST_SUITE_P(
    Table, OnScreen,
    testing::Values(
        GeometryCase{"visible", {100, 100}, {1280, 800}, std::nullopt},
        GeometryCase{"visible on the second monitor", {2000, 10}, {800, 600}, std::nullopt},
        GeometryCase{"top edge just inside", {-600, -11}, {1280, 800}, std::nullopt},
        GeometryCase{"off screen to the right", {4000, 100}, {1280, 800}, Placement{{1280, 800}, {320, 140}}},
        GeometryCase{"title bar above the screen", {100, -13}, {1280, 800}, Placement{{1280, 800}, {320, 140}}},
        GeometryCase{"larger than the monitor", {-5000, -5000}, {3000, 2000}, Placement{{1920, 1080}, {0, 0}}},
        GeometryCase{"odd sizes round", {9000, 0}, {1001, 801}, Placement{{1001, 801}, {460, 140}}}));

TEST(OnScreen, NoMonitorsMeansNoMoveAndNoPrimaryUsesTheFirst) {
    EXPECT_EQ(bridge::on_screen_placement({5000, 5000}, {100, 100}, {}, std::nullopt), std::nullopt);
    // Centred on "right", the first in the list: x = 1920 + (1280-100)/2 = 2510 and y =
    // (1024-100)/2 = 462.
    EXPECT_EQ(bridge::on_screen_placement({-5000, 0}, {100, 100}, {right, primary}, std::nullopt),
              (Placement{{100, 100}, {2510, 462}}));
}

TEST(Activate, RestoresMovesShowsFocusesAndRefreshes) {
    fake::TestApp t;
    auto& main = t.platform.add_window("main", "http://localhost:3000/", false);
    main.minimized = true;
    main.position = {5000, 5000};
    main.size = {1280, 800};
    t.platform.monitor_list = {primary};
    t.platform.primary = primary;
    bridge::activate_main_window(t.app);
    const auto& w = t.platform.windows.at("main");
    EXPECT_FALSE(w.minimized);
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.focused);
    EXPECT_EQ(w.position, (platform::PhysicalPosition{320, 140}));
    EXPECT_EQ(w.scripts, std::vector<std::string>{"window.__kestruneRefresh && window.__kestruneRefresh()"});
}

TEST(Activate, OffScreenWindowGoesToThePrimaryEvenWhenItIsNotListedFirst) {
    fake::TestApp t;
    auto& main = t.platform.add_window("main", "http://localhost:3000/", false);
    main.position = {-9000, 0};
    main.size = {1600, 1200};
    t.platform.monitor_list = {right, primary};
    t.platform.primary = primary;
    bridge::activate_main_window(t.app);
    const auto& w = t.platform.windows.at("main");
    // The height is cut from 1200 to 1080 and the width kept; on "right" the width would have been
    // cut to 1280 as well.
    EXPECT_EQ(w.size, (platform::PhysicalSize{1600, 1080}));
    EXPECT_EQ(w.position, (platform::PhysicalPosition{160, 0}));  // centred on the primary, not on "right"
}

TEST(Activate, FailuresAreDroppedAndTheNextStepRuns) {
    fake::TestApp t;
    t.platform.add_window("main", "http://localhost:3000/", false);
    t.platform.fail("unminimize");
    t.platform.fail("monitors");
    t.platform.fail("show");
    bridge::activate_main_window(t.app);
    EXPECT_TRUE(t.platform.windows.at("main").focused);
    EXPECT_EQ(t.platform.windows.at("main").scripts.size(), 1u);
    // Without a monitor list there is no placement to work out, so the window is not moved.
    EXPECT_EQ(t.platform.count("set_position main"), 0u);
}

TEST(Activate, NoMainWindowDoesNothing) {
    fake::TestApp t;
    bridge::activate_main_window(t.app);
    EXPECT_EQ(t.platform.count("show main"), 0u);
}

TEST(ReloadTimerWindow, NavigatesThePopoverHomeOnItsOwnThread) {
    fake::TestApp t;
    t.platform.add_window("popover", "http://localhost:3000/login");
    ASSERT_TRUE(bridge::reload_timer_window_later(t.app));
    // The call has only queued the work, so the old page is still there.
    EXPECT_EQ(t.platform.windows.at("popover").url, "http://localhost:3000/login");
    t.run_spawned("popover-reload");  // sleeps its 2.5 seconds
    EXPECT_EQ(t.platform.windows.at("popover").url, "http://localhost:3000/popover");
}

}  // namespace
}  // namespace kestrune
