#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "assembly/browser_args.hpp"
#include "assembly/lifecycle.hpp"
#include "fake/test_app.hpp"
#include "support/libc.hpp"

namespace kestrune {
namespace {

using fake::TestApp;
using platform::FacilityKind;

// The position of the first call equal to `call`, or npos.
std::size_t position_of(const std::vector<std::string>& calls, const std::string& call) {
    const auto it = std::find(calls.begin(), calls.end(), call);
    return it == calls.end() ? std::string::npos : static_cast<std::size_t>(it - calls.begin());
}

TEST(Setup, RunsItsStepsInOrder) {
    TestApp t({"kestrune", "--autostart"});
    t.add_config_windows();
    app::setup_application(t.app);
    const auto calls = t.platform.calls_snapshot();
    const std::vector<std::string> order = {"listen deep-link://new-url",
                                            "start_urls",
                                            "set_dark_theme",
                                            "minimize main",
                                            "enable_autostart",
                                            "create_menu_item version",
                                            "create_menu_item check-updates",
                                            "create_menu_item open",
                                            "create_menu_item quit",
                                            "create_menu_item timer",
                                            "create_menu_item timer-project",
                                            "create_menu kestrune-tray-menu",
                                            "create_tray_icon kestrune-tray",
                                            "on_window_event popover",
                                            "on_window_event main"};
    EXPECT_EQ(t.platform.count("on_window_event main"), 1u);
    std::size_t last = 0;
    for (const auto& call : order) {
        const auto at = position_of(calls, call);
        ASSERT_NE(at, std::string::npos) << call;
        EXPECT_GE(at, last) << call;
        last = at;
    }
    const auto threads = t.spawned_names();
    ASSERT_FALSE(threads.empty());
    EXPECT_EQ(threads.back(), "page-watch");  // the sign-in watch and the command channel start last
    EXPECT_TRUE(t.platform.tray_icons.at("kestrune-tray").visible);
    EXPECT_EQ(t.platform.tray_icons.at("kestrune-tray").title, "--:--");
    EXPECT_EQ(t.platform.tray_icons.at("kestrune-tray").tooltip, "Kestrune");
    EXPECT_EQ(t.platform.tray_icons.at("kestrune-tray").spec.name, "Kestrune");
}

TEST(Setup, WithoutAutostartTheMainWindowIsNotMinimized) {
    TestApp t({"kestrune", "--Autostart", "--autostart=yes"});
    t.add_config_windows();
    app::setup_application(t.app);
    EXPECT_EQ(t.platform.count("minimize main"), 0u);
    EXPECT_FALSE(t.platform.windows.at("main").minimized);
}

TEST(Setup, TrayMenuHasTheSixItemsInDisplayOrder) {
    TestApp t;
    t.add_config_windows();
    app::setup_application(t.app);
    std::vector<std::string> shown;
    for (const auto& entry : t.platform.menus.at("kestrune-tray-menu")) {
        if (!entry.item_id) {
            shown.push_back("—");
            continue;
        }
        const auto& item = t.platform.menu_items.at(*entry.item_id);
        shown.push_back(item.text + (item.enabled ? "" : " (disabled)"));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Start timer…", "No timer running (disabled)", "—",
                                               "Kestrune 0.4.32 (disabled)", "Check for updates…", "—", "Open Kestrune",
                                               "—", "Quit Kestrune"}));
}

struct EarlyEndCase {
    const char* failing_call;
    const char* log_line;
    friend void PrintTo(const EarlyEndCase& c, std::ostream* os) { *os << c.failing_call; }
};

class SetupEndsEarly : public testing::TestWithParam<EarlyEndCase> {};

TEST_P(SetupEndsEarly, WhenTheTrayCannotBeBuilt) {
    TestApp t;
    t.add_config_windows();
    t.platform.fail(GetParam().failing_call, "boom");
    app::setup_application(t.app);
    const auto messages = t.log_messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), GetParam().log_line);
    EXPECT_EQ(t.platform.count("on_window_event popover"), 0u);
    // No poller or display loop (the threads started before the tray still
    // run); the page watch runs for sign-in, without the command channel.
    const auto threads = t.spawned_names();
    for (const char* after_tray : {"tray-poller", "tray-display"})
        EXPECT_EQ(std::count(threads.begin(), threads.end(), after_tray), 0) << after_tray;
    EXPECT_EQ(std::count(threads.begin(), threads.end(), "page-watch"), 1);
    // Nothing intercepts the close button: the window closes normally, and with
    // no tray to bring it back the program ends with it.
    EXPECT_EQ(t.platform.send_window_event("main", {platform::WindowEventKind::CloseRequested, {}, {}}),
              platform::WindowEventReply::Proceed);
    EXPECT_FALSE(t.platform.windows.at("main").minimized);
    EXPECT_FALSE(t.platform.exit_code);
    t.platform.send_window_event("main", {platform::WindowEventKind::Destroyed, {}, {}});
    EXPECT_EQ(t.platform.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetupEndsEarly,
    testing::Values(EarlyEndCase{"create_menu_item version", "setup: menu item 'version' failed (boom)"},
                    EarlyEndCase{"create_menu_item check-updates", "setup: menu item 'check-updates' failed (boom)"},
                    EarlyEndCase{"create_menu_item open", "setup: menu item 'open' failed (boom)"},
                    EarlyEndCase{"create_menu_item quit", "setup: menu item 'quit' failed (boom)"},
                    EarlyEndCase{"create_menu_item timer", "setup: menu item 'timer' failed (boom)"},
                    EarlyEndCase{"create_menu_item timer-project", "setup: menu item 'timer-project' failed (boom)"},
                    EarlyEndCase{"create_menu", "setup: tray menu failed (boom)"},
                    EarlyEndCase{"create_tray_icon", "setup: tray icon failed (boom)"}));

TEST(Setup, MissingWindowsAreSkippedSilently) {
    TestApp t({"kestrune", "--autostart"});
    app::setup_application(t.app);
    EXPECT_EQ(t.platform.count("minimize main"), 0u);
    EXPECT_EQ(t.platform.count("on_window_event main"), 0u);
    EXPECT_TRUE(t.platform.has_tray_icon("kestrune-tray"));
}

TEST(Setup, StartUpLinkLookupErrorsAreDropped) {
    TestApp t;
    t.add_config_windows();
    t.platform.fail("start_urls", "no links");
    app::setup_application(t.app);
    EXPECT_TRUE(t.platform.has_tray_icon("kestrune-tray"));
    EXPECT_TRUE(t.log_messages().empty());
}

TEST(MainWindow, CloseButtonMinimizesWhileATrayShowsTheIcon) {
    TestApp t;
    t.add_config_windows();
    app::setup_application(t.app);
    EXPECT_EQ(t.platform.send_window_event("main", {platform::WindowEventKind::CloseRequested, {}, {}}),
              platform::WindowEventReply::CancelClose);
    EXPECT_TRUE(t.platform.windows.at("main").minimized);
    EXPECT_FALSE(t.platform.exit_code);
    EXPECT_TRUE(t.platform.tray_icons.at("kestrune-tray").visible);
    EXPECT_TRUE(t.log_messages().empty());
    EXPECT_EQ(t.platform.send_window_event("main", {platform::WindowEventKind::Moved, {5, 5}, {}}),
              platform::WindowEventReply::Proceed);
}

// Nothing shows the icon (no panel, the icon hidden, or the tray cannot say):
// minimizing would strand the user, so the close button quits as "quit" does.
struct UnseenTrayCase {
    const char* name;
    std::function<void(fake::FakePlatform&)> make_unseen;
    friend void PrintTo(const UnseenTrayCase& c, std::ostream* os) { *os << c.name; }
};

class CloseWithoutATray : public testing::TestWithParam<UnseenTrayCase> {};

TEST_P(CloseWithoutATray, QuitsLikeTheQuitItemAndSaysWhyOnce) {
    TestApp t;
    t.add_config_windows();
    t.platform.tray_host_present = false;
    app::setup_application(t.app);
    // Building the tray still counted: handlers, poller, display loop and command channel started.
    EXPECT_EQ(t.platform.count("on_window_event popover"), 1u);
    EXPECT_EQ(t.spawned_names().back(), "page-watch");
    t.platform.tray_host_present = true;
    GetParam().make_unseen(t.platform);

    EXPECT_EQ(t.platform.send_window_event("main", {platform::WindowEventKind::CloseRequested, {}, {}}),
              platform::WindowEventReply::CancelClose);
    EXPECT_EQ(t.platform.exit_code, 0);
    EXPECT_FALSE(t.platform.tray_icons.at("kestrune-tray").visible);
    EXPECT_FALSE(t.platform.windows.at("main").minimized);
    const auto calls = t.platform.calls_snapshot();
    EXPECT_LT(position_of(calls, "set_tray_visible kestrune-tray"), position_of(calls, "exit"));
    // A second press before the loop ends quits again but does not log again.
    t.platform.send_window_event("main", {platform::WindowEventKind::CloseRequested, {}, {}});
    EXPECT_EQ(t.log_messages(),
              std::vector<std::string>{"tray: no tray host shows the icon; closing the main window quits"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, CloseWithoutATray,
    testing::Values(UnseenTrayCase{"NoHost", [](fake::FakePlatform& p) { p.tray_host_present = false; }},
                    UnseenTrayCase{"IconHidden",
                                   [](fake::FakePlatform& p) { p.tray_icons.at("kestrune-tray").visible = false; }},
                    UnseenTrayCase{"CannotTell", [](fake::FakePlatform& p) { p.fail("is_tray_icon_shown"); }}),
    [](const testing::TestParamInfo<UnseenTrayCase>& info) { return std::string(info.param.name); });

TEST(MainWindow, ThePanelIsAskedAtEachPress) {
    TestApp t;
    t.add_config_windows();
    t.platform.tray_host_present = false;
    app::setup_application(t.app);
    // A panel that shows the icon later makes the close button minimize at once.
    t.platform.tray_host_present = true;
    EXPECT_EQ(t.platform.send_window_event("main", {platform::WindowEventKind::CloseRequested, {}, {}}),
              platform::WindowEventReply::CancelClose);
    EXPECT_TRUE(t.platform.windows.at("main").minimized);
    EXPECT_FALSE(t.platform.exit_code);
    // And one that goes away makes it quit.
    t.platform.tray_host_present = false;
    t.platform.send_window_event("main", {platform::WindowEventKind::CloseRequested, {}, {}});
    EXPECT_EQ(t.platform.exit_code, 0);
}

TEST(Popover, CloseButtonHides) {
    TestApp t;
    t.add_config_windows();
    t.platform.windows.at("popover").visible = true;
    app::setup_application(t.app);
    EXPECT_EQ(t.platform.send_window_event("popover", {platform::WindowEventKind::CloseRequested, {}, {}}),
              platform::WindowEventReply::CancelClose);
    EXPECT_FALSE(t.platform.windows.at("popover").visible);
}

TEST(Exit, WithoutACodeIsCancelledWithACodeProceeds) {
    TestApp t;
    using platform::RunEventKind;
    using platform::RunEventReply;
    EXPECT_EQ(app::on_run_event(t.app, {RunEventKind::ExitRequested, std::nullopt}), RunEventReply::PreventExit);
    EXPECT_EQ(app::on_run_event(t.app, {RunEventKind::ExitRequested, 0}), RunEventReply::Proceed);
    EXPECT_EQ(app::on_run_event(t.app, {RunEventKind::ExitRequested, 3}), RunEventReply::Proceed);
    EXPECT_EQ(app::on_run_event(t.app, {RunEventKind::Ready, std::nullopt}), RunEventReply::Proceed);
}

TEST(Exit, FinalExitHidesTheTrayIconIfThereIsOne) {
    TestApp t;
    app::on_run_event(t.app, {platform::RunEventKind::Exit, std::nullopt});
    EXPECT_EQ(t.platform.count("set_tray_visible kestrune-tray"), 0u);
    t.add_config_windows();
    app::setup_application(t.app);
    app::on_run_event(t.app, {platform::RunEventKind::Exit, std::nullopt});
    EXPECT_FALSE(t.platform.tray_icons.at("kestrune-tray").visible);
}

TEST(SecondInstance, HandsLinksOverLogsMaskedArgvAndActivates) {
    TestApp t;
    t.add_config_windows();
    t.platform.windows.at("main").minimized = true;
    const std::vector<std::string> argv = {"/usr/bin/kestrune", "kestrune://auth?code=deadbeef&state=x", "say \"hi\"",
                                           "--autostart"};
    app::on_second_instance(t.app, argv, "/home/u");
    ASSERT_EQ(t.platform.cli_args_handled.size(), 1u);
    EXPECT_EQ(t.platform.cli_args_handled[0], argv);
    EXPECT_EQ(
        t.log_messages(),
        std::vector<std::string>{
            R"(second instance argv: ["/usr/bin/kestrune", "kestrune://auth?code=…&state=x", "say \"hi\"", "--autostart"])"});
    const auto calls = t.platform.calls_snapshot();
    EXPECT_LT(position_of(calls, "handle_cli_args"), position_of(calls, "unminimize main"));
    EXPECT_FALSE(t.platform.windows.at("main").minimized);
    EXPECT_TRUE(t.platform.windows.at("main").focused);
    EXPECT_EQ(t.platform.count("minimize main"), 0u);  // "--autostart" has no effect here
}

TEST(RunApplication, RegistersFacilitiesInOrderAndBuildsBothWindows) {
    fake::FakePlatform platform;
    fake::TempDir temp;
    platform.config_directory = temp.path() / "config";
    ASSERT_TRUE(support::set_environment(app::browser_arguments_variable, "--foo"));
    // The set-up's threads are noted, not started: they would outlive this test's fake.
    std::vector<std::string> threads;
    const auto note = [&threads](const std::string& name, std::function<void()>) -> support::Status {
        threads.push_back(name);
        return {};
    };
    EXPECT_EQ(app::run_application(platform, {"kestrune"}, note), 0);
    EXPECT_STREQ(std::getenv(app::browser_arguments_variable), "--foo --disable-gpu");
    support::unset_environment(app::browser_arguments_variable);

    std::vector<FacilityKind> kinds;
    for (const auto& f : platform.facilities) kinds.push_back(f.kind);
    EXPECT_EQ(kinds, (std::vector<FacilityKind>{
                         FacilityKind::SingleInstance, FacilityKind::ShellOpen, FacilityKind::DeepLink,
                         FacilityKind::Autostart, FacilityKind::WindowPositioner, FacilityKind::Dialogs,
                         FacilityKind::Updater, FacilityKind::WindowState, FacilityKind::GlobalShortcut}));
    EXPECT_EQ(platform.facilities[3].launch_args, std::vector<std::string>{"--autostart"});
    EXPECT_EQ(platform.facilities[7].skip_initial_restore, std::vector<std::string>{"popover"});
    EXPECT_EQ(platform.facilities[6].updater_endpoint, app::build_config().updater_endpoint);
    EXPECT_EQ(platform.facilities[6].updater_pubkey, app::build_config().updater_pubkey);
    EXPECT_EQ(platform.facilities[6].updater_ca_file, app::build_config().updater_ca_file);

    const auto calls = platform.calls_snapshot();
    EXPECT_LT(position_of(calls, "set_hooks"), position_of(calls, "build"));
    EXPECT_LT(position_of(calls, "build"), position_of(calls, "run"));
    ASSERT_TRUE(platform.built_with);
    EXPECT_TRUE(platform.windows.at("main").visible);
    EXPECT_FALSE(platform.windows.at("popover").visible);
    EXPECT_TRUE(platform.has_tray_icon("kestrune-tray"));  // the set-up ran when the loop was ready
    // The tray's three loops, in order, after the tray was built.
    const auto at = [&threads](const char* name) {
        return std::find(threads.begin(), threads.end(), name) - threads.begin();
    };
    ASSERT_LT(at("tray-poller"), static_cast<long>(threads.size())) << testing::PrintToString(threads);
    EXPECT_LT(at("tray-poller"), at("tray-display"));
    EXPECT_LT(at("tray-display"), at("page-watch"));
}

TEST(RunApplication, BuildFailureStopsWithTheMessage) {
    fake::FakePlatform platform;
    platform.fail("build", "cannot open display");
    testing::internal::CaptureStderr();
    EXPECT_NE(app::run_application(platform, {"kestrune"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error while building Kestrune: cannot open display\n");
    EXPECT_EQ(platform.count("run"), 0u);
}

}  // namespace
}  // namespace kestrune
