// The three update commands pages may call.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "bridge/commands.hpp"
#include "expected_text.hpp"
#include "fake/test_app.hpp"
#include "support/thread.hpp"
#include "update/page_commands.hpp"
#include "update/tray_flow.hpp"

namespace {

using namespace kestrune;
using nlohmann::json;
using platform::CheckResult;
using platform::UpdateDescriptor;

struct PageUpdates : ::testing::Test {
    void SetUp() override { t.add_config_windows(); }
    fake::TestApp t;
    void found(const std::string& v) {
        t.platform.check_results.push_back(CheckResult{UpdateDescriptor{v, "0.4.32", "u", "s"}});
    }
    void current() { t.platform.check_results.push_back(CheckResult{}); }
    void unreachable() { t.platform.check_results.push_back(std::unexpected("could not connect")); }
    // The answer as the page receives it: "current" first, then "available".
    static std::string status(const char* available) {
        return std::string(R"({"current":"0.4.32","available":)") +
               (available ? "\"" + std::string(available) + "\"" : std::string("null")) + "}";
    }
    void after_seconds(int s) { t.clock.mono_ms += s * 1000LL; }
};

TEST_F(PageUpdates, StatusBeforeAnyCheck) {
    EXPECT_EQ(update::update_status_command(t.app).value().dump(), status(nullptr));
    EXPECT_EQ(update::update_status(t.app).dump(), R"({"current":"0.4.32","available":null})");
    t.state.available_update.set("2.0.0");
    EXPECT_EQ(update::update_status(t.app).dump(), R"({"current":"0.4.32","available":"2.0.0"})");
    EXPECT_EQ(t.platform.checks, 0);
    EXPECT_TRUE(t.log_messages().empty());
}

TEST_F(PageUpdates, CheckIsRememberedForTwoMinutes) {
    found("2.0.0");
    EXPECT_EQ(update::check_update_command(t.app).value().dump(), status("2.0.0"));
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"updater: page check, 2.0.0 available"});
    after_seconds(30);
    EXPECT_EQ(update::check_update_command(t.app).value().dump(), status("2.0.0"));
    after_seconds(89);  // 119 s after the check: still remembered, and a hit does not renew it
    EXPECT_EQ(update::check_update_command(t.app).value().dump(), status("2.0.0"));
    EXPECT_EQ(t.platform.checks, 1);
    EXPECT_EQ(t.log_messages().size(), 1u);
    after_seconds(1);  // 120 s
    current();
    EXPECT_EQ(update::check_update_command(t.app).value().dump(), status(nullptr));
    EXPECT_EQ(t.platform.checks, 2);
    EXPECT_EQ(t.log_messages().back(), "updater: page check, already current");
    EXPECT_FALSE(t.state.check_in_progress);
}

// The HTTP client's own texts stay in the log; the page gets them in the user's words.
TEST_F(PageUpdates, TransportFailuresReachThePageInTheUsersWords) {
    t.platform.check_results.push_back(std::unexpected("Could not resolve host: releases.kestrune.com"));
    EXPECT_EQ(kestrune::test::error_text(update::check_update_command(t.app)),
              "Couldn't reach the update server: the address of the server could not be found");
    EXPECT_EQ(t.log_messages().back(), "updater: page check failed (Could not resolve host: releases.kestrune.com)");

    t.platform.check_results.push_back(std::unexpected("SSL certificate problem: certificate has expired"));
    EXPECT_EQ(kestrune::test::error_text(update::install_update_command(t.app)),
              "Couldn't reach the update server: the secure connection to the server could not be set up");
    EXPECT_EQ(t.log_messages().back(),
              "updater: button check failed (SSL certificate problem: certificate has expired)");

    found("2.0.1");
    t.platform.install_result = std::unexpected("Recv failure: Connection reset by peer");
    EXPECT_EQ(kestrune::test::error_text(update::install_update_command(t.app)),
              "Couldn't install the update: the connection was closed before the answer was complete");
    EXPECT_EQ(t.log_messages().back(), "updater: button install failed (Recv failure: Connection reset by peer)");
}

TEST_F(PageUpdates, FailureIsRememberedWithItsSentence) {
    unreachable();
    EXPECT_EQ(kestrune::test::error_text(update::check_update_command(t.app)),
              "Couldn't reach the update server: could not connect");
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"updater: page check failed (could not connect)"});
    after_seconds(60);
    EXPECT_EQ(kestrune::test::error_text(update::check_update_command(t.app)),
              "Couldn't reach the update server: could not connect (That was the last check, under two minutes ago. "
              "Try again in a couple of minutes.)");
    EXPECT_EQ(t.platform.checks, 1);
    // Once an update is known (say from the tray), a remembered failure is hidden.
    t.state.available_update.set("2.0.0");
    EXPECT_EQ(update::check_update_command(t.app).value().dump(), status("2.0.0"));
}

TEST_F(PageUpdates, FailedCheckNeverHidesAKnownUpdate) {
    t.state.available_update.set("2.0.0");
    unreachable();
    EXPECT_EQ(update::check_update_command(t.app).value().dump(), status("2.0.0"));
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"updater: page check failed (could not connect)"});
}

TEST_F(PageUpdates, NotUpdatableIsRememberedAndLeavesTheKnownUpdate) {
    t.platform.updater_error = "a development build";
    EXPECT_EQ(kestrune::test::error_text(update::check_update_command(t.app)),
              "This copy of Kestrune can't update itself (a development build).");
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"updater: not configured (a development build)"});
    after_seconds(5);
    EXPECT_TRUE(kestrune::test::error_text(update::check_update_command(t.app))
                    .ends_with("Try again in a couple of minutes.)"));
    EXPECT_EQ(t.platform.obtained_for.size(), 1u);
}

TEST_F(PageUpdates, BusyWhileAnotherFlowHoldsTheFlag) {
    t.state.check_in_progress = true;
    EXPECT_EQ(kestrune::test::error_text(update::check_update_command(t.app)),
              "Kestrune is already checking for an update. Try again in a moment.");
    EXPECT_TRUE(t.state.check_in_progress);
    EXPECT_FALSE(t.state.page_check_memo.get().has_value());  // a busy answer is not remembered
    t.state.available_update.set("2.0.0");
    EXPECT_EQ(update::check_update_command(t.app).value().dump(), status("2.0.0"));
    EXPECT_EQ(kestrune::test::error_text(update::install_update_command(t.app)),
              "Kestrune is already checking for an update. If a window about it is open, answer it there.");
    EXPECT_TRUE(t.state.check_in_progress);
    EXPECT_EQ(t.platform.checks, 0);
    EXPECT_TRUE(t.log_messages().empty());
}

TEST_F(PageUpdates, BusyWhileTheTrayQuestionIsOpen) {
    found("2.0.0");
    std::optional<std::string> install_answer;
    t.platform.while_dialog_open = [&] {
        install_answer = kestrune::test::error_text(update::install_update_command(t.app));
    };
    (void)update::run_update_flow(t.app, true);
    EXPECT_EQ(install_answer,
              "Kestrune is already checking for an update. If a window about it is open, answer it there.");
}

TEST_F(PageUpdates, InstallAnswers) {
    current();
    t.state.available_update.set("1.0.0");
    EXPECT_EQ(kestrune::test::error_text(update::install_update_command(t.app)),
              "Kestrune 0.4.32 is already the latest version.");
    EXPECT_EQ(t.state.available_update.get(), std::nullopt);
    EXPECT_EQ(t.log_messages().back(), "updater: button pressed, already current");

    t.state.available_update.set("2.0.0");
    unreachable();
    EXPECT_EQ(kestrune::test::error_text(update::install_update_command(t.app)),
              "Couldn't reach the update server: could not connect");
    EXPECT_EQ(t.state.available_update.get(), "2.0.0");
    EXPECT_EQ(t.log_messages().back(), "updater: button check failed (could not connect)");

    found("2.0.1");
    t.platform.install_result = std::unexpected("package over 256 MiB");
    EXPECT_EQ(kestrune::test::error_text(update::install_update_command(t.app)),
              "Couldn't install the update: package over 256 MiB");
    const auto log = t.log_messages();
    EXPECT_EQ(log[log.size() - 2], "updater: installing 2.0.1 from the update button");
    EXPECT_EQ(log.back(), "updater: button install failed (package over 256 MiB)");
    EXPECT_EQ(t.state.available_update.get(), "2.0.0");  // an update found here is not recorded
    EXPECT_EQ(t.platform.count("message_dialog") + t.platform.count("ask_dialog"), 0u);
    EXPECT_FALSE(t.state.check_in_progress);

    t.platform.updater_error = "installed by the package manager";
    EXPECT_EQ(kestrune::test::error_text(update::install_update_command(t.app)),
              "This copy of Kestrune can't update itself (installed by the package manager).");
    EXPECT_FALSE(t.state.check_in_progress);
}

TEST_F(PageUpdates, InstallSuccessRestarts) {
    found("2.0.0");
    t.platform.fail("restart", "exec failed");  // the fake's restart returns; a real one does not
    const auto answer = update::install_update_command(t.app);
    EXPECT_EQ(t.platform.count("restart"), 1u);
    const auto log = t.log_messages();
    EXPECT_NE(std::find(log.begin(), log.end(), "updater: installed 2.0.0, restarting"), log.end());
    EXPECT_FALSE(answer.has_value());
    EXPECT_FALSE(t.state.check_in_progress);
}

TEST_F(PageUpdates, RefusalsTouchNothingAndRunOnTheDeliveringThread) {
    t.platform.windows.at("main").url = "http://127.0.0.2:3000/index.html";
    t.state.available_update.set("2.0.0");
    for (const char* name : {"desktop_update_status", "desktop_check_update", "desktop_install_update"}) {
        std::optional<std::expected<platform::CommandAnswer, std::string>> answer;
        ASSERT_TRUE(bridge::dispatch_desktop_command(
            t.app, {name, json::object(), "main"},
            [&](std::expected<platform::CommandAnswer, std::string> a) { answer = a; }));
        ASSERT_TRUE(answer.has_value()) << name << ": answered before any task";
        EXPECT_FALSE(answer->has_value()) << name;
    }
    EXPECT_TRUE(t.spawned_names().empty());
    EXPECT_FALSE(t.state.check_in_progress);
    EXPECT_FALSE(t.state.page_check_memo.get().has_value());
    EXPECT_EQ(t.state.available_update.get(), "2.0.0");
    EXPECT_EQ(t.platform.checks, 0);
}

TEST_F(PageUpdates, TrustedCallsAnswerFromTheirTask) {
    found("2.0.0");
    // The check runs as a task on the executor; the answer comes from there.
    std::promise<std::pair<std::expected<platform::CommandAnswer, std::string>, std::string>> answered;
    auto answer = answered.get_future();
    ASSERT_TRUE(bridge::dispatch_desktop_command(t.app, {"desktop_check_update", json::object(), "main"},
                                                 [&](std::expected<platform::CommandAnswer, std::string> a) {
                                                     answered.set_value({std::move(a), support::current_thread_name()});
                                                 }));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto [value, thread] = answer.get();
    EXPECT_TRUE(thread == "task-1" || thread == "task-2") << thread;
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(value->dump(), status("2.0.0"));
}

}  // namespace
