// The timer window's first placement: the saved spot, the corner, next to the
// tray icon, and remembering where the user puts it.
#include <gtest/gtest.h>

#include <limits>

#include "fake/test_app.hpp"
#include "popover/placement.hpp"
#include "popover/position_file.hpp"
#include "popover/window.hpp"

namespace kestrune {
namespace {

using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalSize;

// Builds a monitor from its top left corner and size. The scale factor is 1.0, so the expected
// numbers need no conversion.
Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) { return {"m", {x, y}, {w, h}, 1.0}; }

// Gives each test a hidden 400x300 timer window on one 1920x1080 monitor, with no saved position
// and no tray event. Tests add a file, a tray rectangle or a platform failure and then look at
// where the first show puts the window.
class Placement : public testing::Test {
protected:
    void SetUp() override {
        t.add_config_windows();
        popover().visible = false;
        popover().size = {400, 300};
        // A spot on the monitor, because the corner is taken from the monitor the window is on. It
        // also differs from the expected results, so a show that moves nothing is noticed.
        popover().position = {100, 100};
        t.platform.monitor_list = {monitor(0, 0, 1920, 1080)};
    }
    fake::FakePlatform::Window& popover() { return t.platform.windows.at("popover"); }
    void write_position(const std::string& text) { fake::write_file(t.config_dir() / "popover-position.json", text); }
    void write_window_state(const std::string& text) { fake::write_file(t.config_dir() / ".window-state.json", text); }
    // Shows the window and returns where it ended up. Placement happens once per TestApp, so a
    // second call in the same test reports a show that leaves the position alone.
    PhysicalPosition first_show() {
        EXPECT_TRUE(popover::show_popover(t.app));
        return popover().position;
    }
    fake::TestApp t;
};

// Values beyond the int32 range stop at its limits and NaN becomes 0. A plain cast of such doubles
// would be undefined behaviour, and a position file can hold numbers as large as 1e30.
TEST(PlacementMath, RoundingHalvesAwayFromZeroWithinInt32) {
    EXPECT_EQ(popover::round_to_i32(2.5), 3);
    EXPECT_EQ(popover::round_to_i32(-2.5), -3);
    EXPECT_EQ(popover::round_to_i32(2.49), 2);
    EXPECT_EQ(popover::round_to_i32(1e300), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(popover::round_to_i32(-1e300), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(popover::round_to_i32(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(popover::round_to_i32(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int32_t>::max());
}

// The result is an index into the list, or nullopt when nothing overlaps. In the first case the
// window spans x 900 to 1300: 100 pixels on the first monitor and 300 on the second, so index 1
// wins.
TEST(PlacementMath, LargestOverlapWinsAndTiesKeepTheEarlier) {
    const std::vector<Monitor> side_by_side{monitor(0, 0, 1000, 800), monitor(1000, 0, 1000, 800)};
    EXPECT_EQ(popover::best_monitor({900, 0, 400, 300}, side_by_side), 1u);  // 100 vs 300 wide
    EXPECT_EQ(popover::best_monitor({700, 0, 400, 300}, side_by_side), 0u);  // 300 vs 100
    EXPECT_EQ(popover::best_monitor({800, 0, 400, 300}, side_by_side), 0u);  // 200 each: the first
    EXPECT_EQ(popover::best_monitor({5000, 5000, 400, 300}, side_by_side), std::nullopt);
    EXPECT_EQ(popover::best_monitor({1000, 800, 400, 300}, side_by_side), std::nullopt);  // touching is no overlap
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN coordinate must not pick a monitor, so it has to count as no overlap.
    EXPECT_EQ(popover::best_monitor({nan, 0, 400, 300}, side_by_side), std::nullopt);
}

TEST(PlacementMath, NearTrayTable) {
    const Monitor screen = monitor(0, 0, 1920, 1080);
    struct Case {
        platform::Rect tray;
        std::optional<Monitor> monitor;
        PhysicalPosition expected;
    };
    // The window is centred on the icon and then kept inside the monitor: 1000 + 12 - 200 = 812.
    // At the right edge 1900 + 10 - 200 = 1710 is limited to 1920 - 400 = 1520. At the bottom the
    // window opens upwards, 1050 - 300 = 750; without a monitor there is no bottom to detect, so y
    // stays 1050.
    const Case cases[] = {
        // A top panel: the window's top edge level with the icon's.
        {{1000, 4, 24, 24}, screen, {812, 4}},
        // Near the right edge: kept inside the monitor.
        {{1900, 4, 20, 24}, screen, {1520, 4}},
        // A bottom panel: the bottom edge on the icon's top edge.
        {{1000, 1050, 24, 24}, screen, {812, 750}},
        // A bottom panel at the very left: x limited to the monitor's left edge.
        {{2, 1050, 24, 24}, screen, {0, 750}},
        // No monitor known: centred on the icon, top level with it.
        {{1000, 1050, 24, 24}, std::nullopt, {812, 1050}},
        // A point from the pointer (zero size).
        {{500, 1070, 0, 0}, screen, {300, 770}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(popover::near_tray_position(c.tray, 400, 300, c.monitor), c.expected) << c.tray.x << "," << c.tray.y;
    // A window taller than its monitor sits at the monitor's top.
    EXPECT_EQ(popover::near_tray_position({1000, 1050, 24, 24}, 400, 2000, screen), (PhysicalPosition{812, 0}));
}

TEST(PlacementFromATrayClick, GoesNextToTheIconAtAnyEdgeOfTheScreen) {
    struct Case {
        const char* edge;
        platform::Rect tray;
        PhysicalPosition expected;
    };
    // At the left and right edges the icon's height on the screen decides the direction: at y 500
    // the window opens downwards from 500, at y 700 it opens upwards to 700 - 300 = 400. In the
    // last row the monitor comes from the icon, not from the window, which is still on the first
    // one; limiting x to the first monitor would give 1520 instead of 2812.
    const Case cases[] = {
        // A top panel, icon at the right (the icon's geometry): below its top edge, inside the screen.
        {"top right", {1890, 4, 24, 24}, {1520, 4}},
        // A top panel, the point a StatusNotifierItem host gives with Activate.
        {"top middle", {960, 12, 0, 0}, {760, 12}},
        {"bottom", {1000, 1050, 24, 24}, {812, 750}},
        {"left, upper half", {4, 500, 24, 24}, {0, 500}},
        {"right, lower half", {1892, 700, 24, 24}, {1520, 400}},
        // The icon on the second monitor, at its top.
        {"second monitor, top", {3000, 2, 24, 24}, {2812, 2}},
    };
    for (const auto& c : cases) {
        // Each row needs its own app, since a later show in the same app would not place the
        // window again.
        fake::TestApp t;
        t.add_config_windows();
        t.platform.monitor_list = {monitor(0, 0, 1920, 1080), monitor(1920, 0, 1920, 1080)};
        t.platform.windows.at("popover").size = {400, 300};
        t.platform.windows.at("popover").position = {100, 100};  // on the first monitor
        t.state.last_tray_rect.set(c.tray);
        ASSERT_TRUE(popover::show_popover(t.app, popover::ShowOrigin::tray_icon)) << c.edge;
        EXPECT_EQ(t.platform.windows.at("popover").position, c.expected) << c.edge;
    }
}

TEST_F(Placement, FromATrayClickTheSavedSpotStillWinsAndAnUnknownIconMeansTheCorner) {
    struct Case {
        const char* name;
        std::optional<platform::Rect> tray;
        popover::ShowOrigin origin;
        const char* saved;  // popover-position.json, if any
        PhysicalPosition expected;
    };
    const auto tray_icon = popover::ShowOrigin::tray_icon;
    // A usable saved spot comes before the icon. A rectangle of four zeros counts as unknown,
    // unlike a zero-size one at a real point, which is a valid click position. The last row has a
    // good rectangle but does not come from the tray, so with nothing saved it goes to the corner.
    const Case cases[] = {
        {"saved spot",
         platform::Rect{1890, 4, 24, 24},
         tray_icon,
         R"({"x":200,"y":150,"width":400,"height":300})",
         {200, 150}},
        {"the tray did not say where", platform::Rect{0, 0, 0, 0}, tray_icon, nullptr, {1504, 692}},
        {"no tray event yet", std::nullopt, tray_icon, nullptr, {1504, 692}},
        {"not from the tray", platform::Rect{1890, 4, 24, 24}, popover::ShowOrigin::elsewhere, nullptr, {1504, 692}},
    };
    for (const auto& c : cases) {
        fake::TestApp fresh;
        fresh.add_config_windows();
        fresh.platform.monitor_list = {monitor(0, 0, 1920, 1080)};
        fresh.platform.windows.at("popover").size = {400, 300};
        fresh.state.last_tray_rect.set(c.tray);
        if (c.saved) fake::write_file(fresh.config_dir() / "popover-position.json", c.saved);
        ASSERT_TRUE(popover::show_popover(fresh.app, c.origin)) << c.name;
        EXPECT_EQ(fresh.platform.windows.at("popover").position, c.expected) << c.name;
    }
}

TEST_F(Placement, FirstStartGoesToTheCorner) {
    // The corner leaves 16 pixels to the right and 88 below, which gives (1504, 692), the value
    // many tests here use to recognise this fallback.
    EXPECT_EQ(first_show(), (PhysicalPosition{1920 - 400 - 16, 1080 - 300 - 88}));
    EXPECT_TRUE(popover().visible);
    EXPECT_TRUE(popover().focused);
    EXPECT_TRUE(t.log_messages().empty());
    // The corner of the monitor the window is on, not of the first one.
    fake::TestApp other;
    other.add_config_windows();
    other.platform.monitor_list = {monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024)};
    // This x lies on the second monitor, which spans 1920 to 3200. The corner is therefore 3200 -
    // 416 = 2784 and 1024 - 388 = 636.
    other.platform.windows.at("popover").position = {2000, 10};
    other.platform.windows.at("popover").size = {400, 300};
    ASSERT_TRUE(popover::show_popover(other.app));
    EXPECT_EQ(other.platform.windows.at("popover").position, (PhysicalPosition{1920 + 1280 - 416, 1024 - 388}));
}

// The right edge is at x 0 and the bottom at y 0, so the plain corner would be (-416, -388),
// outside the monitor. Both values are raised to the monitor's own origin, which is negative here
// and must not be mistaken for 0.
TEST_F(Placement, CornerOfAMonitorSmallerThanTheWindowIsItsTopLeft) {
    t.platform.monitor_list = {monitor(-300, -200, 300, 200)};
    popover().position = {-10, -10};
    EXPECT_EQ(first_show(), (PhysicalPosition{-300, -200}));
}

TEST_F(Placement, SavedSpotIsUsedAndClamped) {
    struct Case {
        const char* text;
        PhysicalPosition expected;
    };
    // The far edges allow at most 1920 - 400 = 1520 and 1080 - 300 = 780. Key order and unknown
    // keys do not matter. Fractions are rounded before clamping: 10.5 becomes 11, and -0.5 becomes
    // -1 and is then raised to 0.
    const Case cases[] = {
        {R"({"x":200,"y":150,"width":400,"height":300})", {200, 150}},
        {R"({"x":-50,"y":150,"width":400,"height":300})", {0, 150}},
        {R"({"x":1700,"y":900,"width":400,"height":300})", {1520, 780}},
        {R"({"height":300,"x":10.5,"extra":[1],"y":-0.5,"width":400})", {11, 0}},
        // Overlaps nothing once the window's own size is used: no tray event, so the corner.
        {R"({"x":1e30,"y":0,"width":1e30,"height":1e30})", {1504, 692}},
    };
    for (const auto& c : cases) {
        fake::TestApp fresh;
        fresh.add_config_windows();
        fresh.platform.monitor_list = {monitor(0, 0, 1920, 1080)};
        fresh.platform.windows.at("popover").size = {400, 300};
        fake::write_file(fresh.config_dir() / "popover-position.json", c.text);
        ASSERT_TRUE(popover::show_popover(fresh.app));
        EXPECT_EQ(fresh.platform.windows.at("popover").position, c.expected) << c.text;
    }
}

// The right-hand limit would be 1920 - 2500 = -580, left of the monitor's own edge. The left edge
// has to win, while y 100 still fits and stays.
TEST_F(Placement, WiderThanTheMonitorSitsAtItsLeftEdge) {
    popover().size = {2500, 300};
    write_position(R"({"x":300,"y":100,"width":2500,"height":300})");
    EXPECT_EQ(first_show(), (PhysicalPosition{0, 100}));
}

TEST_F(Placement, SpotAcrossTwoMonitorsGoesToTheLargerPart) {
    t.platform.monitor_list = {monitor(0, 0, 1920, 1080), monitor(1920, 0, 1920, 1080)};
    write_position(R"({"x":1800,"y":100,"width":400,"height":300})");  // 120 left, 280 right
    // The larger part also decides the clamping: x 1800 is raised to 1920, the left edge of the
    // second monitor, so the window no longer straddles both.
    EXPECT_EQ(first_show(), (PhysicalPosition{1920, 100}));

    fake::TestApp equal;
    equal.add_config_windows();
    // The right monitor is listed first on purpose. The saved window covers 200 pixels of each,
    // and choosing the left one would give x 1520, so the result shows that list order breaks the
    // tie and not the coordinates.
    equal.platform.monitor_list = {monitor(1920, 0, 1920, 1080), monitor(0, 0, 1920, 1080)};
    equal.platform.windows.at("popover").size = {400, 300};
    fake::write_file(equal.config_dir() / "popover-position.json", R"({"x":1720,"y":100,"width":400,"height":300})");
    ASSERT_TRUE(popover::show_popover(equal.app));
    EXPECT_EQ(equal.platform.windows.at("popover").position, (PhysicalPosition{1920, 100}));  // the one listed first
}

// The bad texts are a zero width, a string for a number, no JSON at all, an array instead of an
// object, and a missing height. Each must give exactly one log line, and the position then comes
// from the "popover" entry of the other file, past its unrelated "main" entry.
TEST_F(Placement, UnusableFileFallsBackToTheWindowStateEntry) {
    for (const char* bad :
         {R"({"x":10,"y":10,"width":0,"height":300})", R"({"x":"10","y":10,"width":400,"height":300})", "not json",
          "[]", R"({"x":10,"y":10,"width":400})"}) {
        fake::TestApp fresh;
        fresh.add_config_windows();
        fresh.platform.monitor_list = {monitor(0, 0, 1920, 1080)};
        fresh.platform.windows.at("popover").size = {400, 300};
        fake::write_file(fresh.config_dir() / "popover-position.json", bad);
        fake::write_file(
            fresh.config_dir() / ".window-state.json",
            R"({"main":{"x":0,"y":0,"width":1280,"height":800},"popover":{"x":300,"y":200,"width":400,"height":300,"maximized":false}})");
        ASSERT_TRUE(popover::show_popover(fresh.app));
        EXPECT_EQ(fresh.platform.windows.at("popover").position, (PhysicalPosition{300, 200})) << bad;
        EXPECT_EQ(fresh.log_messages(),
                  std::vector<std::string>{"popover: popover-position.json has no usable timer position"})
            << bad;
        EXPECT_EQ(fake::read_file(fresh.config_dir() / "popover-position.json"), bad);  // left as it was
    }
}

// A file that does not exist is the normal state before anything was saved, so unlike an unusable
// one it leaves no log line.
TEST_F(Placement, MissingFileFallsBackSilently) {
    write_window_state(R"({"popover":{"x":300,"y":200,"width":400,"height":300}})");
    EXPECT_EQ(first_show(), (PhysicalPosition{300, 200}));
    EXPECT_TRUE(t.log_messages().empty());
}

// A negative width makes the entry unusable. With no position file either, nothing saved is left,
// and the fallback is silent.
TEST_F(Placement, WindowStateWithoutUsableEntryMeansCorner) {
    write_window_state(R"({"popover":{"x":300,"y":200,"width":-4,"height":300}})");
    EXPECT_EQ(first_show(), (PhysicalPosition{1504, 692}));
    EXPECT_TRUE(t.log_messages().empty());
}

TEST_F(Placement, UnreadableFileIsLogged) {
    // The byte 0xfe cannot occur in UTF-8. Such a file is reported as unreadable, with a reason,
    // and not as one without a usable position.
    write_position("{\"x\":\xfe}");
    EXPECT_EQ(first_show(), (PhysicalPosition{1504, 692}));
    EXPECT_EQ(t.log_messages(),
              std::vector<std::string>{"popover: could not read popover-position.json (not valid UTF-8)"});
}

// A saved spot that overlaps no monitor is dropped instead of being clamped to the nearest edge.
// The last known icon is used next, even though this show does not name the tray as its origin.
TEST_F(Placement, FarOutsideEveryMonitorGoesNextToTheTray) {
    write_position(R"({"x":90000,"y":90000,"width":400,"height":300})");
    t.state.last_tray_rect.set(platform::Rect{1000, 1050, 24, 24});
    EXPECT_EQ(first_show(), (PhysicalPosition{812, 750}));
}

TEST_F(Placement, FarOutsideWithoutTrayEventGoesToTheCorner) {
    write_position(R"({"x":90000,"y":90000,"width":400,"height":300})");
    popover().position = {10, 10};
    EXPECT_EQ(first_show(), (PhysicalPosition{1504, 692}));
}

// Without monitors the saved spot cannot be checked against a screen, so it is passed over. The
// icon still gives a position, 1000 + 12 - 200 = 812, with nothing to clamp it to.
TEST_F(Placement, NoMonitorListMeansNearTrayThenCorner) {
    write_position(R"({"x":200,"y":150,"width":400,"height":300})");
    t.platform.fail("monitors");
    t.state.last_tray_rect.set(platform::Rect{1000, 4, 24, 24});
    EXPECT_EQ(first_show(), (PhysicalPosition{812, 4}));
}

TEST_F(Placement, UnreadSizeUsesTheSavedSizeToClamp) {
    // The saved size differs from the window's 400x300 so that the result tells which one was
    // used: 1920 - 200 = 1720, where the real width would give 1520.
    write_position(R"({"x":1800,"y":100,"width":200,"height":100})");
    t.platform.fail("outer_size popover", "not realized");
    // The corner and the tray need the size too, but the saved spot does not.
    EXPECT_EQ(first_show(), (PhysicalPosition{1720, 100}));
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{
                                    "popover: outer size unread (not realized), so the saved size is used to clamp"});

    fake::TestApp zero;
    zero.add_config_windows();
    zero.platform.monitor_list = {monitor(0, 0, 1920, 1080)};
    // One zero side is enough for the size to count as unknown. The saved size steps in as above,
    // but the log line gives another reason.
    zero.platform.windows.at("popover").size = {0, 300};
    fake::write_file(zero.config_dir() / "popover-position.json", R"({"x":1800,"y":100,"width":200,"height":100})");
    ASSERT_TRUE(popover::show_popover(zero.app));
    EXPECT_EQ(zero.platform.windows.at("popover").position, (PhysicalPosition{1720, 100}));
    EXPECT_EQ(zero.log_messages(),
              std::vector<std::string>{"popover: outer size is zero, so the saved size is used to clamp"});
}

// A refused move is not an error for the caller. Each refusal leads on to the next candidate, and
// the window is shown wherever it already is.
TEST_F(Placement, FailedMoveFallsThroughAndTheShowStillHappens) {
    t.platform.fail("set_position popover", "refused");
    t.state.last_tray_rect.set(platform::Rect{1000, 4, 24, 24});
    write_position(R"({"x":200,"y":150,"width":400,"height":300})");
    ASSERT_TRUE(popover::show_popover(t.app));
    // Saved spot, near tray, corner, and near tray once more after the corner.
    EXPECT_EQ(t.platform.count("set_position popover"), 4u);
    EXPECT_TRUE(popover().visible);
}

TEST_F(Placement, OnlyTheFirstShowPlaces) {
    EXPECT_EQ(first_show(), (PhysicalPosition{1504, 692}));
    write_position(R"({"x":200,"y":150,"width":400,"height":300})");
    // Stands for the user moving the window after the first show. Neither this spot nor the newly
    // written file may cause another move, so the count over both shows stays at 1.
    popover().position = {50, 60};
    EXPECT_EQ(first_show(), (PhysicalPosition{50, 60}));
    EXPECT_EQ(t.platform.count("set_position popover"), 1u);
}

TEST_F(Placement, EveryShowRunsThePageHooks) {
    (void)first_show();
    (void)first_show();
    // Two scripts per show, the capabilities first and the refresh second, so the page knows the
    // capabilities before it refreshes. The && in the second makes it do nothing on a page that
    // has not defined the function yet.
    EXPECT_EQ(popover().scripts.size(), 4u);
    EXPECT_EQ(popover().scripts[1], "window.__kestruneRefresh && window.__kestruneRefresh()");
    EXPECT_TRUE(popover().scripts[0].starts_with("window.__kestruneShellCaps"));
}

// The returned error and the log line carry the same text, the log with a "popover: " prefix. A
// failure set on the platform lasts until succeed() clears it, so "show" has to be cleared before
// the focus failure can be reached.
TEST_F(Placement, ShowAndFocusFailures) {
    t.platform.fail("show popover", "gone");
    auto shown = popover::show_popover(t.app);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "The timer window did not open (gone).");
    t.platform.succeed("show popover");
    t.platform.fail("focus popover", "refused");
    shown = popover::show_popover(t.app);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "The timer window opened but could not be focused (refused).");
    EXPECT_EQ(t.log_messages(),
              (std::vector<std::string>{"popover: The timer window did not open (gone).",
                                        "popover: The timer window opened but could not be focused (refused)."}));
    // Has to come last: once the entry is gone, popover() would throw from at().
    t.platform.windows.erase("popover");
    shown = popover::show_popover(t.app);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "The timer window isn't available.");
}

// Adds the window event handler to the placement fixture, so that events sent through the fake
// platform end up in popover-position.json. It is attached after the base SetUp has prepared the
// windows.
class Saving : public Placement {
protected:
    void SetUp() override {
        Placement::SetUp();
        popover::attach_popover_window_handler(t.app);
    }
    std::string file() { return fake::read_file(t.config_dir() / "popover-position.json"); }
    bool file_exists() { return std::filesystem::exists(t.config_dir() / "popover-position.json"); }
};

// A move reported before the first show is not the user's choice. If it were written, that show
// would read it back as the saved spot.
TEST_F(Saving, NothingIsSavedBeforeTheFirstShow) {
    t.platform.send_window_event("popover", {platform::WindowEventKind::Moved, {5, 6}, {}});
    t.platform.send_window_event("popover", {platform::WindowEventKind::Resized, {}, {400, 300}});
    EXPECT_FALSE(file_exists());
}

TEST_F(Saving, MovesAndResizesAfterTheFirstShowAreWrittenExactly) {
    (void)first_show();
    // The position comes from the event and the size from the window. The negative x is written as
    // it is, because clamping is left to the next show.
    t.platform.send_window_event("popover", {platform::WindowEventKind::Moved, {-5, 60}, {}});
    EXPECT_EQ(file(), R"({"x":-5,"y":60,"width":400,"height":300})");
    popover().position = {7, 8};
    popover().size = {420, 310};
    // A resize event carries no position, so the handler reads it from the window, here (7, 8).
    t.platform.send_window_event("popover", {platform::WindowEventKind::Resized, {}, {420, 310}});
    EXPECT_EQ(file(), R"({"x":7,"y":8,"width":420,"height":310})");
}

// Four events give four log lines and no file, since a position without its size, or a size
// without its position, could not be used at the next start. The absent file also shows that the
// first show's own placement is not saved.
TEST_F(Saving, FailuresAreLogLines) {
    (void)first_show();
    t.platform.fail("outer_size popover", "gone");
    t.platform.send_window_event("popover", {platform::WindowEventKind::Moved, {1, 2}, {}});
    t.platform.send_window_event("popover", {platform::WindowEventKind::Resized, {}, {1, 2}});
    // Cleared before the position is made to fail, so that the third line can only carry the
    // position's reason, "unmapped".
    t.platform.succeed("outer_size popover");
    t.platform.fail("outer_position popover", "unmapped");
    t.platform.send_window_event("popover", {platform::WindowEventKind::Resized, {}, {1, 2}});
    t.platform.succeed("outer_position popover");
    // A zero width would be rejected when the file is read back, so it is refused already when
    // writing.
    popover().size = {0, 300};
    t.platform.send_window_event("popover", {platform::WindowEventKind::Moved, {1, 2}, {}});
    EXPECT_EQ(t.log_messages(),
              (std::vector<std::string>{
                  "popover: moved, but its size could not be read, so the new spot was not saved",
                  "popover: resized, but its position could not be read (gone), so the new size was not saved",
                  "popover: resized, but its position could not be read (unmapped), so the new size was not saved",
                  "popover: not saving a zero-size position"}));
    EXPECT_FALSE(file_exists());
}

// CancelClose keeps the window alive and hidden, so a later show can bring the same one back.
TEST_F(Saving, CloseButtonHides) {
    (void)first_show();
    EXPECT_EQ(t.platform.send_window_event("popover", {platform::WindowEventKind::CloseRequested, {}, {}}),
              platform::WindowEventReply::CancelClose);
    EXPECT_FALSE(popover().visible);
}

TEST(PositionFile, HostileTextsAreUnusable) {
    // Deep enough to exhaust the stack of a parser that recurses once per bracket without a limit.
    const std::string deep(300000, '[');
    for (const std::string& text : {deep, std::string("{\"x\":NaN,\"y\":0,\"width\":1,\"height\":1}"),
                                    std::string("{\"x\":1,\"y\":0,\"width\":1,\"height\":true}"), std::string("")})
        EXPECT_EQ(popover::position_from_text(text), std::nullopt);
    // The extremes of int32 and uint32 must be written without wrapping or a change of sign. The
    // minimum is spelled as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(popover::position_file_text(-2147483647 - 1, 2147483647, 4294967295u, 1),
              R"({"x":-2147483648,"y":2147483647,"width":4294967295,"height":1})");
}

}  // namespace
}  // namespace kestrune
