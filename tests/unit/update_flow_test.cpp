// The tray update flow and the automatic checks, against the fake updater and dialogs.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "fake/test_app.hpp"
#include "update/scheduler.hpp"
#include "update/tray_flow.hpp"
#include "update/update_state.hpp"

namespace {

using namespace kestrune;
using namespace kestrune::update;
using fake::FakePlatform;
using platform::CheckResult;
using platform::DialogKind;
using platform::UpdateDescriptor;

UpdateDescriptor offer(const std::string& version) { return UpdateDescriptor{version, "0.4.32", "https://h/p", "sig"}; }

struct Flow {
    fake::TestApp t;
    void found(const std::string& version) { t.platform.check_results.push_back(CheckResult{offer(version)}); }
    void current() { t.platform.check_results.push_back(CheckResult{}); }
    void unreachable(const std::string& why = "could not connect") {
        t.platform.check_results.push_back(std::unexpected(why));
    }
    std::vector<FakePlatform::DialogRecord> dialogs() { return t.platform.dialog_records; }
};

struct FlowTest : ::testing::Test, Flow {};

const std::string question_200 =
    "Kestrune 2.0.0 is available — you have 0.4.32.\n\nThe app will close briefly while it installs.";

// Every row of the dialog table, interactive.
TEST_F(FlowTest, InteractiveDialogTable) {
    struct Row {
        const char* name;
        std::function<void(Flow&)> arrange;
        UpdateOutcome outcome;
        std::vector<FakePlatform::DialogRecord> shown;
        std::vector<std::string> log;
    };
    const std::vector<Row> rows = {
        {"busy",
         [](Flow& f) { f.t.state.check_in_progress = true; },
         UpdateOutcome::Busy,
         {{"Update Kestrune",
           "Kestrune is already checking for an update. If a window about it is open, answer it there.",
           DialogKind::Info,
           {"OK"}}},
         {"updater: a check is already running"}},
        {"not updatable",
         [](Flow& f) { f.t.platform.updater_error = "a development build"; },
         UpdateOutcome::Done,
         {{"Update Kestrune",
           "This copy of Kestrune can't update itself (a development build).",
           DialogKind::Info,
           {"OK"}}},
         {"updater: not configured (a development build)"}},
        {"check failed",
         [](Flow& f) { f.unreachable("the feed is not valid JSON"); },
         UpdateOutcome::CheckFailed,
         {{"Update Kestrune",
           "Couldn't check for an update: the feed is not valid JSON\n\nCheck the internet connection and try again.",
           DialogKind::Info,
           {"OK"}}},
         {"updater: check failed (the feed is not valid JSON)"}},
        // The HTTP client's own texts stay in the log; the dialog says them in the user's words.
        {"check timed out",
         [](Flow& f) { f.unreachable("Operation timed out after 30001 milliseconds with 0 bytes received"); },
         UpdateOutcome::CheckFailed,
         {{"Update Kestrune",
           "Couldn't check for an update: the update server took too long to answer\n\nCheck the internet "
           "connection and try again.",
           DialogKind::Info,
           {"OK"}}},
         {"updater: check failed (Operation timed out after 30001 milliseconds with 0 bytes received)"}},
        {"feed host not found",
         [](Flow& f) { f.unreachable("Could not resolve host: releases.kestrune.com"); },
         UpdateOutcome::CheckFailed,
         {{"Update Kestrune",
           "Couldn't check for an update: the address of the update server could not be found\n\nCheck the "
           "internet connection and try again.",
           DialogKind::Info,
           {"OK"}}},
         {"updater: check failed (Could not resolve host: releases.kestrune.com)"}},
        {"current",
         [](Flow& f) { f.current(); },
         UpdateOutcome::Done,
         {{"Update Kestrune", "Kestrune 0.4.32 is the latest version.", DialogKind::Info, {"OK"}}},
         {"updater: already current"}},
        {"later",
         [](Flow& f) { f.found("2.0.0"); },
         UpdateOutcome::Done,
         {{"Update Kestrune", question_200, DialogKind::Info, {"Install now", "Later"}}},
         {"updater: 2.0.0 available", "updater: user chose Later"}},
        {"install failed",
         [](Flow& f) {
             f.found("2.0.0");
             f.t.platform.dialog_answers = {true};
             f.t.platform.install_result = std::unexpected("the signature does not match the package");
         },
         UpdateOutcome::Done,
         {{"Update Kestrune", question_200, DialogKind::Info, {"Install now", "Later"}},
          {"Update failed",
           "Couldn't install the update: the signature does not match the package\n\nYou can keep using this "
           "version — try again later, or ask your administrator for a fresh installer.",
           DialogKind::Warning,
           {"OK"}}},
         {"updater: 2.0.0 available", "updater: install failed (the signature does not match the package)"}},
        {"download cut short",
         [](Flow& f) {
             f.found("2.0.0");
             f.t.platform.dialog_answers = {true};
             f.t.platform.install_result = std::unexpected("transfer closed with 1048576 bytes remaining to read");
         },
         UpdateOutcome::Done,
         {{"Update Kestrune", question_200, DialogKind::Info, {"Install now", "Later"}},
          {"Update failed",
           "Couldn't install the update: the connection was closed before the answer was complete\n\nYou can "
           "keep using this version — try again later, or ask your administrator for a fresh installer.",
           DialogKind::Warning,
           {"OK"}}},
         {"updater: 2.0.0 available",
          "updater: install failed (transfer closed with 1048576 bytes remaining to read)"}},
    };
    for (const auto& row : rows) {
        Flow f;
        row.arrange(f);
        const bool was_taken = f.t.state.check_in_progress;
        EXPECT_EQ(run_update_flow(f.t.app, true), row.outcome) << row.name;
        const auto shown = f.dialogs();
        ASSERT_EQ(shown.size(), row.shown.size()) << row.name;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].title, row.shown[i].title) << row.name;
            EXPECT_EQ(shown[i].text, row.shown[i].text) << row.name;
            EXPECT_EQ(shown[i].kind, row.shown[i].kind) << row.name;
            EXPECT_EQ(shown[i].buttons, row.shown[i].buttons) << row.name;
        }
        EXPECT_EQ(f.t.log_messages(), row.log) << row.name;
        // A busy run leaves the flag as it found it; every other run releases it.
        EXPECT_EQ(f.t.state.check_in_progress.load(), was_taken) << row.name;
        EXPECT_EQ(f.t.platform.count("restart"), 0u) << row.name;
    }
}

TEST_F(FlowTest, InstallNowInstallsAndRestarts) {
    found("2.0.0");
    t.platform.dialog_answers = {true};
    // The flag is held while the package installs.
    bool held_during_install = false;
    t.platform.while_installing = [&] { held_during_install = t.state.check_in_progress.load(); };
    t.platform.fail("restart", "exec failed");
    EXPECT_EQ(run_update_flow(t.app, true), UpdateOutcome::Done);
    EXPECT_TRUE(held_during_install);
    ASSERT_EQ(t.platform.installs.size(), 1u);
    EXPECT_EQ(t.platform.installs[0], offer("2.0.0"));
    EXPECT_EQ(t.platform.count("restart"), 1u);
    EXPECT_EQ(t.platform.obtained_for, (std::vector<std::string>{"0.4.32"}));
    const auto log = t.log_messages();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "updater: installed 2.0.0, restarting");
    EXPECT_EQ(t.state.available_update.get(), "2.0.0");
    EXPECT_FALSE(t.state.check_in_progress);
}

TEST_F(FlowTest, AutomaticModeIsSilentExceptForAnUpdate) {
    t.platform.updater_error = "no marker";
    EXPECT_EQ(run_update_flow(t.app, false), UpdateOutcome::Done);
    t.platform.updater_error.reset();
    unreachable();
    EXPECT_EQ(run_update_flow(t.app, false), UpdateOutcome::CheckFailed);
    current();
    EXPECT_EQ(run_update_flow(t.app, false), UpdateOutcome::Done);
    t.state.check_in_progress = true;
    EXPECT_EQ(run_update_flow(t.app, false), UpdateOutcome::Busy);
    EXPECT_TRUE(t.state.check_in_progress);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(t.log_messages(),
              (std::vector<std::string>{"updater: not configured (no marker)",
                                        "updater: check failed (could not connect)", "updater: already current"}));
}

TEST_F(FlowTest, RecordCheckResult) {
    found("2.0.0");
    (void)run_update_flow(t.app, false);
    EXPECT_EQ(t.state.available_update.get(), "2.0.0");
    unreachable();
    (void)run_update_flow(t.app, false);
    EXPECT_EQ(t.state.available_update.get(), "2.0.0");  // a failure keeps what was known
    current();
    (void)run_update_flow(t.app, false);
    EXPECT_EQ(t.state.available_update.get(), std::nullopt);
}

TEST_F(FlowTest, LaterKeepsAutomaticRunsQuietForADay) {
    found("2.0.0");
    EXPECT_EQ(run_update_flow(t.app, true), UpdateOutcome::Done);  // answered "Later"
    const auto answered = t.clock.wall_ms.load();
    ASSERT_EQ(t.state.later_choice.get()->answered_wall_ms, answered);
    const auto asks = [&] {
        const auto before = t.platform.count("ask_dialog");
        found("2.0.0");
        (void)run_update_flow(t.app, false);
        return t.platform.count("ask_dialog") > before;
    };
    t.clock.wall_ms = answered + 3'600'000;
    EXPECT_FALSE(asks());
    EXPECT_EQ(t.log_messages().back(), "updater: 2.0.0 put off with Later; not asking again yet");
    t.clock.wall_ms = answered + 86'399'999;  // whole seconds below 86400
    EXPECT_FALSE(asks());
    // The tray asks at once.
    found("2.0.0");
    (void)run_update_flow(t.app, true);
    EXPECT_EQ(t.platform.count("ask_dialog"), 2u);
    const auto second_answer = t.state.later_choice.get()->answered_wall_ms;
    EXPECT_EQ(second_answer, answered + 86'399'999);
    t.clock.wall_ms = second_answer + 86'400'000;
    EXPECT_TRUE(asks());
    // Another version asks at once.
    t.clock.wall_ms = t.clock.wall_ms + 1000;
    t.platform.check_results.push_back(CheckResult{offer("2.0.1")});
    (void)run_update_flow(t.app, false);
    EXPECT_EQ(t.platform.count("ask_dialog"), 4u);
    EXPECT_EQ(t.state.later_choice.get()->version, "2.0.1");
    // A clock set back before the answer asks again.
    t.clock.wall_ms = t.state.later_choice.get()->answered_wall_ms - 1000;
    t.platform.check_results.push_back(CheckResult{offer("2.0.1")});
    (void)run_update_flow(t.app, false);
    EXPECT_EQ(t.platform.count("ask_dialog"), 5u);
}

TEST_F(FlowTest, TwoFlowsAtOnceTakeTheFlagOnce) {
    // The first run holds its question open while the second starts.
    found("2.0.0");
    std::optional<UpdateOutcome> second;
    t.platform.while_dialog_open = [&] {
        t.platform.while_dialog_open = nullptr;
        std::thread other([&] { second = run_update_flow(t.app, true); });
        other.join();
    };
    EXPECT_EQ(run_update_flow(t.app, true), UpdateOutcome::Done);
    EXPECT_EQ(second, UpdateOutcome::Busy);
    EXPECT_EQ(t.platform.checks, 1);
    EXPECT_FALSE(t.state.check_in_progress);

    // And racing threads: exactly one takes the flag.
    std::atomic<int> taken{0};
    std::vector<std::thread> racers;
    std::vector<std::unique_ptr<std::optional<CheckInProgress>>> holds(8);
    for (int i = 0; i < 8; ++i)
        racers.emplace_back([&, i] {
            holds[i] = std::make_unique<std::optional<CheckInProgress>>(CheckInProgress::take(t.state));
            if (holds[i]->has_value()) ++taken;
        });
    for (auto& r : racers) r.join();
    EXPECT_EQ(taken, 1);
}

TEST_F(FlowTest, TrayItemRunsTheFlowOnItsOwnThread) {
    current();
    ASSERT_TRUE(spawn_tray_update_check(t.app).has_value());
    EXPECT_EQ(t.spawned_names(), (std::vector<std::string>{"tray-update"}));
    EXPECT_TRUE(dialogs().empty());
    t.run_spawned("tray-update");
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].text, "Kestrune 0.4.32 is the latest version.");
}

// The automatic loop, driven tick by tick on the fake wall clock.
struct LoopTest : FlowTest {
    UpdateLoopState state;
    void SetUp() override { state = start_update_loop(t.app); }
    void at(std::int64_t ms_from_start) { t.clock.wall_ms = start + ms_from_start; }
    std::int64_t start = 1'700'000'000'000;
};

TEST_F(LoopTest, FirstRunAtOnceThenHourly) {
    current();
    EXPECT_EQ(update_loop_tick(t.app, state), UpdateOutcome::Done);
    at(3'599'999);
    EXPECT_EQ(update_loop_tick(t.app, state), std::nullopt);
    current();
    at(3'600'000);
    EXPECT_EQ(update_loop_tick(t.app, state), UpdateOutcome::Done);
    EXPECT_EQ(t.platform.checks, 2);
}

// A machine that slept through hours of checks: one check on waking, then hourly again.
TEST_F(LoopTest, AfterALongSleepOneCheckNotOnePerMissedHour) {
    current();
    EXPECT_EQ(update_loop_tick(t.app, state), UpdateOutcome::Done);
    at(10 * 3'600'000 + 5);
    current();
    current();
    EXPECT_EQ(update_loop_tick(t.app, state), UpdateOutcome::Done);
    EXPECT_EQ(update_loop_tick(t.app, state), std::nullopt);
    at(10 * 3'600'000 + 60'000);
    EXPECT_EQ(update_loop_tick(t.app, state), std::nullopt);
    EXPECT_EQ(t.platform.checks, 2);
}

TEST_F(LoopTest, BackOffAfterFailuresAndBackToHourly) {
    struct Step {
        std::int64_t at_ms;
        bool fails;
        std::int64_t next_due_ms;
    };
    // 300 s, 900 s, then 3600 s between failures; a good check resets the series.
    const Step steps[] = {{0, true, 300'000},           {300'000, true, 1'200'000},     {1'200'000, true, 4'800'000},
                          {4'800'000, true, 8'400'000}, {8'400'000, false, 12'000'000}, {12'000'000, true, 12'300'000}};
    for (const auto& step : steps) {
        at(step.at_ms - 1);
        if (step.at_ms > 0) {
            EXPECT_EQ(update_loop_tick(t.app, state), std::nullopt) << step.at_ms;
        }
        at(step.at_ms);
        if (step.fails)
            unreachable();
        else
            current();
        EXPECT_EQ(update_loop_tick(t.app, state), step.fails ? UpdateOutcome::CheckFailed : UpdateOutcome::Done);
        EXPECT_EQ(state.due_wall_ms - start, step.next_due_ms) << step.at_ms;
    }
}

TEST_F(LoopTest, BusyRetriesAfterAMinuteAndKeepsTheFailureCount) {
    unreachable();
    (void)update_loop_tick(t.app, state);
    EXPECT_EQ(state.failures, 1u);
    t.state.check_in_progress = true;
    at(300'000);
    EXPECT_EQ(update_loop_tick(t.app, state), UpdateOutcome::Busy);
    EXPECT_EQ(state.due_wall_ms - start, 360'000);
    EXPECT_EQ(state.failures, 1u);
    EXPECT_TRUE(dialogs().empty());
    t.state.check_in_progress = false;
    unreachable();
    at(360'000);
    EXPECT_EQ(update_loop_tick(t.app, state), UpdateOutcome::CheckFailed);
    EXPECT_EQ(state.due_wall_ms - start, 360'000 + 900'000);
}

TEST_F(LoopTest, DueTimeCountsFromTheEndOfTheRun) {
    found("2.0.0");
    // The question stays open for 20 minutes.
    t.platform.while_dialog_open = [&] { t.clock.wall_ms += 1'200'000; };
    EXPECT_EQ(update_loop_tick(t.app, state), UpdateOutcome::Done);
    EXPECT_EQ(state.due_wall_ms - start, 1'200'000 + 3'600'000);
}

TEST_F(LoopTest, ClockSetBackStillChecksWithinAnHour) {
    current();
    (void)update_loop_tick(t.app, state);  // next due at +1 h
    at(-86'400'000 + 60'000);              // a day back
    EXPECT_EQ(update_loop_tick(t.app, state), std::nullopt);
    EXPECT_EQ(state.due_wall_ms, t.clock.wall_ms + 3'600'000);
    at(-86'400'000 + 60'000 + 3'600'000);
    current();
    EXPECT_EQ(update_loop_tick(t.app, state), UpdateOutcome::Done);
}

TEST_F(LoopTest, FailureCountSaturates) {
    state.failures = std::numeric_limits<std::uint32_t>::max();
    unreachable();
    EXPECT_EQ(update_loop_tick(t.app, state), UpdateOutcome::CheckFailed);
    EXPECT_EQ(state.failures, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(next_check_delay_ms(UpdateOutcome::CheckFailed, state.failures), 3'600'000);
}

}  // namespace
