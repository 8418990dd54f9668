/*
 * Runs the tray against the fixture's scripted fake platform, which records calls and keeps the
 * menus, icons and windows made through it. build_tray is checked first for what it registers,
 * then for the error it returns when one platform call fails. The event tests feed
 * on_tray_icon_event and on_tray_menu_event directly and read the outcome from window visibility,
 * the stored icon rectangle and the exit code.
 */
#include <gtest/gtest.h>

#include "assembly/lifecycle.hpp"
#include "tray/build_tray.hpp"
#include "tray/tray_events.hpp"
#include "tray_test_support.hpp"

namespace kestrune::tray {
namespace {

using platform::MenuEntry;
using platform::MouseButton;
using platform::TrayEvent;
using platform::TrayEventKind;

class TrayEventsTest : public test::TrayTest {
protected:
    // The popover is added hidden (third argument false), so the first left click shows it and a
    // test can assert that other events left it hidden.
    TrayEventsTest() {
        fake.add_window("main", "http://localhost:3000/");
        fake.add_window("popover", "http://localhost:3000/popover", false);
    }
};

TEST_F(TrayEventsTest, BuildsTheItemsMenuAndIcon) {
    ASSERT_TRUE(build_tray(app));

    // The prefix is 17 characters long, so substr(17) leaves the item id: "create_menu_item quit"
    // gives "quit". Creation order is not display order: the timer items are created last but head
    // the menu below.
    std::vector<std::string> created;
    for (const auto& call : fake.calls_snapshot())
        if (call.starts_with("create_menu_item ")) created.push_back(call.substr(17));
    EXPECT_EQ(created,
              (std::vector<std::string>{"version", "check-updates", "open", "quit", "timer", "timer-project"}));

    const auto& items = fake.menu_items;
    EXPECT_EQ(items.at("version").text, "Kestrune " + config.version);
    EXPECT_FALSE(items.at("version").enabled);
    EXPECT_EQ(items.at("check-updates").text, "Check for updates…");
    EXPECT_EQ(items.at("open").text, "Open Kestrune");
    EXPECT_EQ(items.at("quit").text, "Quit Kestrune");
    EXPECT_EQ(items.at("timer").text, "Start timer…");
    EXPECT_TRUE(items.at("timer").enabled);
    EXPECT_EQ(items.at("timer-project").text, "No timer running");
    EXPECT_FALSE(items.at("timer-project").enabled);

    const auto& entries = fake.menus.at(tray_menu_id);
    // An entry without an item id is written as a dash, so the expected list also fixes where
    // those entries sit between the groups.
    std::vector<std::string> order;
    for (const auto& e : entries) order.push_back(e.item_id.value_or("—"));
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "timer-project", "—", "version", "check-updates", "—", "open",
                                               "—", "quit"}));

    const auto& icon = fake.tray_icons.at("kestrune-tray");
    EXPECT_EQ(icon.spec.menu_id, tray_menu_id);
    EXPECT_EQ(icon.title, "--:--");
    EXPECT_EQ(icon.tooltip, "Kestrune");
    // The left click has to stay free for toggling the popover, so it must not open the menu as
    // well.
    EXPECT_FALSE(icon.spec.menu_on_left_click);
    EXPECT_TRUE(icon.icon);
}

TEST_F(TrayEventsTest, BuildFailuresNameWhatFailed) {
    struct Case {
        const char* fail;
        const char* error;
    };
    // Failing "create_menu" must not trip the create_menu_item calls too: the expected error names
    // the tray menu, not an item.
    const Case cases[] = {
        {"create_menu_item version", "setup: menu item 'version' failed (scripted failure)"},
        {"create_menu_item timer-project", "setup: menu item 'timer-project' failed (scripted failure)"},
        {"create_menu", "setup: tray menu failed (scripted failure)"},
        {"create_tray_icon", "setup: tray icon failed (scripted failure)"},
    };
    for (const auto& c : cases) {
        fake.fail(c.fail);
        const auto built = build_tray(app);
        ASSERT_FALSE(built) << c.fail;
        EXPECT_EQ(built.error(), c.error);
        // Undone so the next case fails at its own call. A "version" failure left in place would
        // end each later build at the first item.
        fake.succeed(c.fail);
    }
    fake.fail("decode_png");  // a missing idle image is no failure: the icon has no explicit image
    ASSERT_TRUE(build_tray(app));
    EXPECT_FALSE(fake.tray_icons.at("kestrune-tray").icon);
}

TEST_F(TrayEventsTest, LeftClickTogglesTheTimerWindow) {
    // The third value is true for the button's release. A press is recorded but does not toggle,
    // so one full click flips the window once, not twice.
    const TrayEvent left_up{TrayEventKind::Click, MouseButton::Left, true, {100, 0, 24, 24}};
    on_tray_icon_event(app, left_up);
    EXPECT_TRUE(fake.windows.at("popover").visible);
    on_tray_icon_event(app, left_up);
    EXPECT_FALSE(fake.windows.at("popover").visible);
    on_tray_icon_event(app, left_up);
    EXPECT_TRUE(fake.windows.at("popover").visible);

    // Unreadable visibility counts as hidden: shown.
    fake.windows.at("popover").visible = false;
    fake.fail("is_visible popover");
    on_tray_icon_event(app, left_up);
    EXPECT_TRUE(fake.windows.at("popover").visible);
}

TEST_F(TrayEventsTest, OtherEventsOnlyRecordTheRectangle) {
    const struct {
        TrayEvent event;
        bool stored;
    } cases[] = {
        {{TrayEventKind::Click, MouseButton::Right, true, {1, 2, 3, 4}}, true},
        {{TrayEventKind::Click, MouseButton::Left, false, {5, 6, 7, 8}}, true},
        {{TrayEventKind::Move, MouseButton::Left, true, {9, 10, 11, 12}}, true},
        {{TrayEventKind::DoubleClick, MouseButton::Left, true, {13, 14, 15, 16}}, false},
    };
    for (const auto& c : cases) {
        // Emptied before each case, or a rectangle stored by the case before could pass for this
        // one's.
        state.last_tray_rect.set(std::nullopt);
        on_tray_icon_event(app, c.event);
        EXPECT_EQ(state.last_tray_rect.get(), c.stored ? std::optional(c.event.rect) : std::nullopt);
    }
    EXPECT_FALSE(fake.windows.at("popover").visible);
    // Counting the calls also catches a show followed by a hide, which the visibility check alone
    // would miss.
    EXPECT_EQ(fake.count("show popover"), 0u);
}

TEST_F(TrayEventsTest, QuitHidesTheIconThenExits) {
    ASSERT_TRUE(build_tray(app));
    on_tray_menu_event(app, "quit");
    EXPECT_FALSE(fake.tray_icons.at("kestrune-tray").visible);
    EXPECT_EQ(fake.exit_code, 0);

    on_tray_menu_event(app, "no-such-item");  // ignored
    // Still the single exit from "quit": an unknown id must not end the program again.
    EXPECT_EQ(fake.count("exit"), 1u);
}

}  // namespace
}  // namespace kestrune::tray
