#include <gtest/gtest.h>

#include "assembly/page_watch.hpp"
#include "bridge/command_channel.hpp"
#include "fake/test_app.hpp"

namespace kestrune {
namespace {

class CommandChannel : public testing::Test {
protected:
    void SetUp() override {
        t.add_config_windows();
        t.platform.windows.at("popover").visible = true;
        t.platform.windows.at("main").minimized = true;
        t.platform.tray_icons["kestrune-tray"] = {};
    }
    void command(const std::string& fragment) {
        t.platform.windows.at("popover").url = "http://localhost:3000/popover#__cmd__:" + fragment;
        bridge::command_channel_tick(t.app);
    }
    const fake::FakePlatform::Window& popover() { return t.platform.windows.at("popover"); }
    const fake::FakePlatform::Window& main() { return t.platform.windows.at("main"); }
    fake::TestApp t;
};

TEST_F(CommandChannel, TheWatchSleepsUntilAURLChangesAndPollsOnlyWhileOnTheProvidersPages) {
    using Wait = std::optional<std::chrono::milliseconds>;
    const Wait until_changed;
    const Wait interval = std::chrono::milliseconds(150);
    t.platform.windows.at("popover").url = "http://localhost:3000/popover#__cmd__:hide";
    app::PageWatch watch;
    watch.command_channel = true;
    watch.sign_in.start_listener = [](app::App&) { return std::optional<signin::LoopbackHandOff>{}; };
    std::vector<Wait> waits;
    bool hidden_after_first_pass = false;
    app::run_page_watch(t.app, watch, [&](Wait timeout) {
        waits.push_back(timeout);
        if (waits.size() == 2) {
            hidden_after_first_pass = !popover().visible;
            // Waiting for the bounce spacing: the window stays on the provider's pages.
            t.state.last_bounce_ms = 1'700'000'000'000u;
            t.platform.windows.at("main").url = "http://127.0.0.3:3000/signin";
        }
        if (waits.size() == 4) t.platform.windows.at("main").url = "http://localhost:3000/";
        return waits.size() < 5;
    });
    // The first pass comes with the first change; a hide reaches the window then.
    EXPECT_TRUE(hidden_after_first_pass);
    // No deadline while nothing is under way; every 150 ms while the main
    // window is on the provider's pages, and none again once it has left.
    EXPECT_EQ(waits, (std::vector<Wait>{until_changed, until_changed, interval, interval, until_changed}));
    EXPECT_TRUE(t.platform.opened_urls.empty());
    // One read per pass by each of the sign-in watch and the command channel.
    EXPECT_EQ(t.platform.count("webview_url popover"), 8u);
}

TEST_F(CommandChannel, SharesItsThreadWithTheSignInWatchAndIsOffWithoutATray) {
    const std::string provider = "http://127.0.0.3:3000/signin";
    for (const bool channel : {false, true}) {
        t.platform.windows.at("popover").visible = true;
        t.platform.windows.at("popover").url = "http://localhost:3000/popover#__cmd__:hide";
        t.platform.windows.at("main").url = provider;
        t.state.last_bounce_ms = 0;
        t.state.sent_home.set({});  // a fresh start: no window on its way home
        app::PageWatch watch;
        watch.command_channel = channel;
        watch.sign_in.start_listener = [](app::App&) { return std::optional<signin::LoopbackHandOff>{}; };
        app::page_watch_tick(t.app, watch);
        // One pass: the sign-in watch sent the main window home; the command
        // channel ran only when asked for.
        EXPECT_EQ(main().url, "http://localhost:3000/login") << channel;
        EXPECT_EQ(popover().visible, !channel) << channel;
    }
}

TEST_F(CommandChannel, Hide) {
    command("hide");
    EXPECT_FALSE(popover().visible);
    EXPECT_EQ(popover().scripts, std::vector<std::string>{"window.location.hash = ''"});
}

TEST_F(CommandChannel, OpenSettingsNavigatesActivatesThenHides) {
    command("open-settings");
    EXPECT_EQ(main().url, "http://localhost:3000/settings");
    EXPECT_FALSE(main().minimized);
    EXPECT_TRUE(main().focused);
    EXPECT_FALSE(popover().visible);
    const auto calls = t.platform.calls_snapshot();
    const auto navigate = std::find(calls.begin(), calls.end(), "navigate main");
    const auto focus = std::find(calls.begin(), calls.end(), "focus main");
    const auto hide = std::find(calls.begin(), calls.end(), "hide popover");
    EXPECT_TRUE(navigate < focus && focus < hide);
}

TEST_F(CommandChannel, OpenMainActivatesAndHides) {
    command("open-main");
    EXPECT_FALSE(main().minimized);
    EXPECT_EQ(main().url, "http://localhost:3000/index.html");
    EXPECT_FALSE(popover().visible);
}

TEST_F(CommandChannel, QuitHidesTheTrayIconThenExitsWithZero) {
    command("quit");
    EXPECT_FALSE(t.platform.tray_icons.at("kestrune-tray").visible);
    EXPECT_EQ(t.platform.exit_code, 0);
}

TEST_F(CommandChannel, UnknownAndNearMissCommandsOnlyClearTheFragment) {
    for (const char* fragment : {"hide ", "HIDE", "resize:320x480", "", "bogus"}) {
        command(fragment);
        EXPECT_TRUE(popover().visible) << fragment;
        EXPECT_FALSE(t.platform.exit_code) << fragment;
    }
    EXPECT_EQ(popover().scripts.size(), 5u);
}

TEST_F(CommandChannel, NoMarkerNoAction) {
    t.platform.windows.at("popover").url = "http://localhost:3000/popover#hide";
    bridge::command_channel_tick(t.app);
    EXPECT_TRUE(popover().scripts.empty());
    t.platform.fail("webview_url popover");
    command("hide");
    EXPECT_TRUE(popover().visible);
}

TEST_F(CommandChannel, PassesWithNothingToDoAskTheMainThreadNothing) {
    t.platform.windows.at("popover").url = "http://localhost:3000/popover";
    t.platform.forget_calls();
    for (int pass = 0; pass < 3; ++pass) bridge::command_channel_tick(t.app);
    EXPECT_EQ(t.platform.main_thread_calls(), std::vector<std::string>{});
    EXPECT_EQ(t.platform.count("webview_url popover"), 3u);

    // Nor without a timer window.
    t.platform.windows.erase("popover");
    t.platform.forget_calls();
    bridge::command_channel_tick(t.app);
    EXPECT_EQ(t.platform.main_thread_calls(), std::vector<std::string>{});
}

TEST(FragmentCommand, EverythingAfterTheFirstMarker) {
    EXPECT_EQ(bridge::fragment_command("http://x/#__cmd__:hide"), "hide");
    EXPECT_EQ(bridge::fragment_command("http://x/#__cmd__:a#__cmd__:b"), "a#__cmd__:b");
    EXPECT_EQ(bridge::fragment_command("http://x/?q=#__cmd__:quit"), "quit");
    EXPECT_EQ(bridge::fragment_command("http://x/#__cmd__"), std::nullopt);
}

}  // namespace
}  // namespace kestrune
