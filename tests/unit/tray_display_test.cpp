/*
 * Checks how the tray's menu texts, title, tooltip and icon follow the running timer. The
 * formatting functions are tested with fixed times, then display_tick is driven by hand against a
 * fake platform that records its calls. A test writes the timer into the shared tray state; the
 * tick reads it with the fake clock and sends what differs from the DisplayLoopState. That state
 * must be passed on from tick to tick, because it holds what was last shown and how far the
 * animation has come.
 */
#include <gtest/gtest.h>

#include <limits>

#include "assembly/lifecycle.hpp"
#include "tray/build_tray.hpp"
#include "tray/display.hpp"
#include "tray/display_texts.hpp"
#include "tray_test_support.hpp"

namespace kestrune::tray {
namespace {

using test::TrayTest;

// The units differ: started_at and base_seconds are in seconds, wall_ms in milliseconds.
struct ElapsedCase {
    const char* name;
    std::int64_t started_at;
    std::int64_t base_seconds;
    std::int64_t wall_ms;
    const char* shown;
};

TEST(TrayElapsed, FormatsHoursAndTwoDigitMinutes) {
    constexpr std::int64_t start = 1'700'000'000;
    // Elapsed time is the recorded time plus now minus start, with zero as the floor. A start 600
    // s ahead with 3600 s recorded gives 3000 s, "0:50". Milliseconds are cut off, so 59.999 s is
    // still "0:00". A negative clock adds nothing to the recorded time.
    const ElapsedCase cases[] = {
        {"just started", start, 0, start * 1000, "0:00"},
        {"59 seconds", start, 0, (start + 59) * 1000 + 999, "0:00"},
        {"9:59", start, 0, (start + 599) * 1000, "0:09"},
        {"exactly ten minutes", start, 0, (start + 600) * 1000, "0:10"},
        {"59:59", start, 0, (start + 3599) * 1000, "0:59"},
        {"one hour", start, 0, (start + 3600) * 1000, "1:00"},
        {"25:01", start, 0, (start + 90061) * 1000, "25:01"},
        {"recorded time adds", start, 7200, (start + 300) * 1000, "2:05"},
        {"start in the future", start + 600, 0, start * 1000, "0:00"},
        {"future start eats into recorded time", start + 600, 3600, start * 1000, "0:50"},
        {"clock before 1970 counts as the start", start, 3600, -5000, "1:00"},
        {"huge recorded time saturates", start, std::numeric_limits<std::int64_t>::max(), (start + 10) * 1000,
         "2562047788015215:30"},
    };
    for (const auto& c : cases) {
        const RunningTimer timer{std::nullopt, c.started_at, c.base_seconds};
        EXPECT_EQ(format_elapsed(elapsed_seconds(timer, c.wall_ms)), c.shown) << c.name;
    }
    // Formatting has its own floor at zero, apart from the one in elapsed_seconds.
    EXPECT_EQ(format_elapsed(-1), "0:00");
    EXPECT_EQ(format_elapsed(36000 + 9 * 60), "10:09");
}

TEST(TrayDisplayTexts, RunningAndIdle) {
    // 754 s is 12 min 34 s, and the seconds are dropped, hence "0:12" in all the running texts.
    const std::int64_t now_ms = 1'700'000'754'000;  // 754 seconds after the start below
    const RunningTimer acme{"Acme redesign", 1'700'000'000, 0};
    EXPECT_EQ(display_texts(acme, now_ms),
              (DisplayTexts{"Stop — 0:12", "Acme redesign", "▶ 0:12", "Kestrune — Acme redesign · 0:12"}));

    const RunningTimer untitled{std::nullopt, 1'700'000'000, 0};
    EXPECT_EQ(display_texts(untitled, now_ms),
              (DisplayTexts{"Stop — 0:12", "Untitled project", "▶ 0:12", "Kestrune — Untitled project · 0:12"}));

    // An empty name is kept as it is and does not get the placeholder used for a missing one, so
    // the tooltip has two spaces before the dot.
    const RunningTimer empty_name{"", 1'700'000'000, 0};
    EXPECT_EQ(display_texts(empty_name, now_ms), (DisplayTexts{"Stop — 0:12", "", "▶ 0:12", "Kestrune —  · 0:12"}));

    EXPECT_EQ(display_texts(std::nullopt, now_ms),
              (DisplayTexts{"Start timer…", "No timer running", "--:--", "Kestrune"}));
}

class TrayDisplayTest : public TrayTest {
protected:
    void SetUp() override {
        fake.add_window("popover", "http://localhost:3000/popover", false);
        ASSERT_TRUE(build_tray(app));
        // Comes after build_tray, so the first tick finds the icon and menu items already there.
        // The asserts below matter because a fatal failure in SetUp keeps the test body from
        // running, and the bodies index frames up to 3 and dereference idle.
        loop = make_display_loop_state(app);
        ASSERT_EQ(loop.frames.size(), 4u);
        ASSERT_TRUE(loop.idle);
    }

    // The start is counted back from the fake clock, so right after this call the elapsed time is
    // seconds_ago plus base.
    void run_timer(std::optional<std::string> project, std::int64_t seconds_ago, std::int64_t base = 0) {
        state.tray_state.with([&](TrayState& s) {
            s.running = RunningTimer{std::move(project), clock.wall_seconds() - seconds_ago, base};
        });
    }
    void stop_timer() {
        state.tray_state.with([](TrayState& s) { s.running.reset(); });
    }

    // Platform calls made by one tick.
    std::vector<std::string> tick() {
        // The call log keeps growing, so its length before the tick marks where this tick's own
        // calls begin.
        const auto before = fake.calls_snapshot().size();
        display_tick(app, loop);
        const auto all = fake.calls_snapshot();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    // Compares whole entries, target included, so "timer" does not also count calls for
    // "timer-project".
    static std::size_t count(const std::vector<std::string>& calls, const std::string& call) {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }

    const fake::FakePlatform::TrayIcon& icon() { return fake.tray_icons.at(app::tray_icon_id); }
    std::string item(const std::string& id) { return fake.menu_items.at(id).text; }

    DisplayLoopState loop;
};

TEST_F(TrayDisplayTest, IdleTextsAreSetOnceThenLeftAlone) {
    // Nothing has been recorded as shown yet, so the first tick sends all four texts, even where
    // they match what is on display.
    const auto first = tick();
    EXPECT_EQ(count(first, "set_menu_item_text timer"), 1u);
    EXPECT_EQ(count(first, "set_menu_item_text timer-project"), 1u);
    EXPECT_EQ(count(first, "set_tray_title kestrune-tray"), 1u);
    EXPECT_EQ(count(first, "set_tray_tooltip kestrune-tray"), 1u);
    EXPECT_EQ(count(first, "set_tray_icon kestrune-tray"), 0u);  // not animating: the icon stays as built
    EXPECT_EQ(item("timer"), "Start timer…");
    EXPECT_EQ(item("timer-project"), "No timer running");
    EXPECT_EQ(icon().title, "--:--");
    EXPECT_EQ(icon().tooltip, "Kestrune");

    // Nothing changed: the later ticks ask the main thread nothing.
    fake.forget_calls();
    for (int i = 0; i < 3; ++i) {
        clock.advance(std::chrono::seconds(1));
        tick();
    }
    EXPECT_EQ(fake.main_thread_calls(), std::vector<std::string>{});
}

TEST_F(TrayDisplayTest, TicksSayWhetherATimerRunsSoTheLoopCanSleepWithoutOne) {
    EXPECT_FALSE(display_tick(app, loop));
    run_timer("Acme", 5);
    // The result tells the loop whether to keep ticking. When the timer stops, the idle image must
    // go back within the very tick that returns false, as no prompt tick need follow.
    EXPECT_TRUE(display_tick(app, loop));
    stop_timer();
    EXPECT_FALSE(display_tick(app, loop));  // the tick that puts the idle image back
    EXPECT_EQ(icon().icon, *loop.idle);
}

TEST_F(TrayDisplayTest, RunningTimerTextsChangeOnlyWithTheMinute) {
    // 3598 s is 59:58, two seconds short of the hour, so the two steps below land on either side
    // of a minute change.
    run_timer("Acme", 3598);
    tick();
    EXPECT_EQ(item("timer"), "Stop — 0:59");
    EXPECT_EQ(item("timer-project"), "Acme");
    EXPECT_EQ(icon().title, "▶ 0:59");
    EXPECT_EQ(icon().tooltip, "Kestrune — Acme · 0:59");

    clock.advance(std::chrono::seconds(1));  // 59:59: same minute
    const auto same_minute = tick();
    EXPECT_EQ(count(same_minute, "set_menu_item_text timer"), 0u);
    EXPECT_EQ(count(same_minute, "set_menu_item_text timer-project"), 0u);
    EXPECT_EQ(count(same_minute, "set_tray_title kestrune-tray"), 0u);
    EXPECT_EQ(count(same_minute, "set_tray_tooltip kestrune-tray"), 0u);
    EXPECT_EQ(count(same_minute, "set_tray_icon kestrune-tray"), 1u);  // the animation steps on

    clock.advance(std::chrono::seconds(1));  // 1:00:00
    const auto next_minute = tick();
    EXPECT_EQ(count(next_minute, "set_menu_item_text timer"), 1u);
    // Each text is compared by itself: a new minute changes three of them and leaves the project
    // line alone.
    EXPECT_EQ(count(next_minute, "set_menu_item_text timer-project"), 0u);  // the project did not change
    EXPECT_EQ(count(next_minute, "set_tray_title kestrune-tray"), 1u);
    EXPECT_EQ(count(next_minute, "set_tray_tooltip kestrune-tray"), 1u);
    EXPECT_EQ(icon().title, "▶ 1:00");
    EXPECT_EQ(item("timer"), "Stop — 1:00");
}

TEST_F(TrayDisplayTest, AnimatesThroughTheFramesAndReturnsToIdleOnce) {
    run_timer(std::nullopt, 5);
    // Built idle: the symbolic icon that panels draw in their own colour, the image beside it.
    EXPECT_EQ(icon().icon_name, "kestrune-symbolic");
    std::vector<platform::RgbaImage> shown;
    // Six ticks over four frames make the animation wrap around, back to frames 0 and 1.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(count(tick(), "set_tray_icon kestrune-tray"), 1u) << "tick " << i;
        // The image is copied, because the next tick replaces the one held by the icon.
        shown.push_back(*icon().icon);
        EXPECT_EQ(icon().icon_name, "") << "tick " << i;  // the frames themselves while a timer runs
        clock.advance(std::chrono::seconds(1));
    }
    const std::vector<platform::RgbaImage> expected = {loop.frames[0], loop.frames[1], loop.frames[2],
                                                       loop.frames[3], loop.frames[0], loop.frames[1]};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(item("timer-project"), "Untitled project");

    stop_timer();
    const auto stopped = tick();
    EXPECT_EQ(count(stopped, "set_tray_icon kestrune-tray"), 1u);
    EXPECT_EQ(icon().icon, loop.idle);
    EXPECT_EQ(icon().icon_name, "kestrune-symbolic");
    EXPECT_EQ(item("timer"), "Start timer…");
    EXPECT_EQ(item("timer-project"), "No timer running");
    EXPECT_EQ(icon().title, "--:--");
    EXPECT_EQ(icon().tooltip, "Kestrune");

    clock.advance(std::chrono::seconds(1));
    // The idle image was put back by the tick before; sending it again each second would be
    // needless work.
    EXPECT_EQ(count(tick(), "set_tray_icon kestrune-tray"), 0u);

    // A timer that starts again begins with the first frame.
    run_timer("Acme", 0);
    tick();
    // The earlier run ended on frame 1, so carrying on from there would show frame 2 instead.
    EXPECT_EQ(icon().icon, loop.frames[0]);
}

TEST_F(TrayDisplayTest, SingleFrameIsSetOnceWhileRunning) {
    // With one frame the next image equals the current one, so it is sent when the timer starts
    // and not again. Stopping still has to put the idle image back.
    loop.frames.resize(1);
    run_timer("Acme", 0);
    EXPECT_EQ(count(tick(), "set_tray_icon kestrune-tray"), 1u);
    EXPECT_EQ(count(tick(), "set_tray_icon kestrune-tray"), 0u);
    EXPECT_EQ(count(tick(), "set_tray_icon kestrune-tray"), 0u);
    stop_timer();
    EXPECT_EQ(count(tick(), "set_tray_icon kestrune-tray"), 1u);
    EXPECT_EQ(icon().icon, loop.idle);
}

TEST_F(TrayDisplayTest, FailedPlatformCallsAreDroppedAndTheLoopGoesOn) {
    fake.fail("set_tray_title");
    fake.fail("set_menu_item_text");
    fake.fail("set_tray_icon");
    run_timer("Acme", 60);
    tick();  // the failures are dropped without a log line
    // The tooltip is the one call not set to fail. That it arrives shows the tick goes on past the
    // failures; 60 s gives "0:01".
    EXPECT_EQ(icon().tooltip, "Kestrune — Acme · 0:01");
    EXPECT_TRUE(log_messages().empty());
}

// Uses the plain TrayTest fixture and skips build_tray, so the two menu items are made by hand and
// no icon exists.
TEST_F(TrayTest, DisplayWithoutATrayIconStillFollowsInTheMenu) {
    ASSERT_TRUE(fake.create_menu_item("timer", "Start timer…", true));
    ASSERT_TRUE(fake.create_menu_item("timer-project", "No timer running", false));
    DisplayLoopState loop = make_display_loop_state(app);
    // 125 s is 2 min 5 s, shown as "0:02".
    state.tray_state.with([&](TrayState& s) { s.running = RunningTimer{"Acme", clock.wall_seconds() - 125, 0}; });

    EXPECT_TRUE(display_tick(app, loop));  // a running timer keeps the loop ticking, icon or not
    EXPECT_EQ(fake.menu_items.at("timer").text, "Stop — 0:02");
    EXPECT_EQ(fake.menu_items.at("timer-project").text, "Acme");
    EXPECT_EQ(fake.count("set_tray_title kestrune-tray"), 0u);
    EXPECT_EQ(fake.count("set_tray_tooltip kestrune-tray"), 0u);
    EXPECT_EQ(fake.count("set_tray_icon kestrune-tray"), 0u);
    // What could not be shown must not be recorded as shown. If the title were stored now, the
    // tick after the icon appears would see no difference and leave it without one.
    EXPECT_FALSE(loop.animating);
    EXPECT_TRUE(loop.title.empty());

    // Once the icon exists, the next tick brings it up to date.
    platform::TrayIconSpec spec;
    spec.id = app::tray_icon_id;
    ASSERT_TRUE(fake.create_tray_icon(spec));
    // The clock has not moved since the last tick, so these updates come purely from what was left
    // unrecorded. The animation had not begun either, hence the first frame.
    display_tick(app, loop);
    EXPECT_EQ(fake.tray_icons.at(app::tray_icon_id).title, "▶ 0:02");
    EXPECT_EQ(fake.tray_icons.at(app::tray_icon_id).tooltip, "Kestrune — Acme · 0:02");
    EXPECT_EQ(fake.tray_icons.at(app::tray_icon_id).icon, loop.frames[0]);
}

TEST_F(TrayTest, DisplayWithoutDecodedImagesLeavesTheIconAlone) {
    fake.add_window("popover", "http://localhost:3000/popover", false);
    ASSERT_TRUE(build_tray(app));
    // Set after build_tray, so the tray itself is built normally and just the loop's own images
    // are missing.
    fake.fail("decode_png");
    DisplayLoopState loop = make_display_loop_state(app);
    EXPECT_TRUE(loop.frames.empty());
    EXPECT_FALSE(loop.idle);

    state.tray_state.with([&](TrayState& s) { s.running = RunningTimer{"Acme", clock.wall_seconds(), 0}; });
    display_tick(app, loop);
    // Stopping is tested as well as running, because it is the step that would put back an idle
    // image, and there is none. The title still follows the timer.
    state.tray_state.with([](TrayState& s) { s.running.reset(); });
    display_tick(app, loop);
    EXPECT_EQ(fake.count("set_tray_icon kestrune-tray"), 0u);
    EXPECT_EQ(fake.tray_icons.at(app::tray_icon_id).title, "--:--");
}

}  // namespace
}  // namespace kestrune::tray
