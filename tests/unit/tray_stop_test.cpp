#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <nlohmann/json.hpp>

#include "bridge/activation.hpp"
#include "tray/session.hpp"
#include "tray/stop.hpp"
#include "tray/tray_events.hpp"
#include "tray_test_support.hpp"

namespace kestrune::tray {
namespace {

using test::test_user_id;

const RunningTimer acme{"Acme", 1714555800, 0};

class StopTest : public test::TrayTest {
protected:
    StopTest() {
        config.development_api_base = server.base();
        fake.add_window("main", "http://localhost:3000/");
        fake.add_window("popover", "http://localhost:3000/popover", false);
    }

    void sign_in_with_timer() {
        on_set_session(app, "main", "tok-1", test_user_id, "c1");
        state.tray_state.with([](TrayState& s) { s.running = acme; });
        state.poll_now = false;
    }
    TrayState tray() { return state.tray_state.get(); }
    std::vector<std::string> popover_scripts() { return fake.windows.at("popover").scripts; }

    test::ApiServer server;
};

// The stop's threads, queued by the spawner and run one after another on the test's thread.
class StopDialogTest : public StopTest {
protected:
    StopDialogTest() {
        app.spawn = [this](const std::string& name, std::function<void()> body) -> support::Status {
            names.push_back(name);
            queued.push_back(std::move(body));
            return {};
        };
    }
    // Runs the queued threads, and those they start, until none is left.
    void run_threads() {
        while (!queued.empty()) {
            auto body = std::move(queued.front());
            queued.pop_front();
            body();
        }
    }
    std::size_t stops_sent() {
        std::size_t n = 0;
        for (const auto& seen : server.seen()) n += seen.path == "/api/v1/time-entries/timer/stop" ? 1 : 0;
        return n;
    }
    std::vector<fake::FakePlatform::DialogRecord> dialogs() { return fake.dialog_records; }

    std::vector<std::string> names;
    std::deque<std::function<void()>> queued;
};

TEST_F(StopDialogTest, AStopThatWasNotTakenSaysSoWithTheReasonTheLogGivesInTheUsersWords) {
    std::string dead_base;
    {
        test::ApiServer gone;
        dead_base = gone.base();
    }
    struct Case {
        const char* name;
        int status;          // 0: nothing listens
        const char* reason;  // in the log line
        const char* shown;   // in the dialog, where it says it in other words
    };
    const Case cases[] = {
        {"503", 503, "503 Service Unavailable", nullptr},
        {"500", 500, "500 Internal Server Error", nullptr},
        {"409", 409, "409 Conflict", nullptr},
        {"403", 403, "403 Forbidden", nullptr},
        {"302", 302, "302 Found", nullptr},
        // The log has the HTTP client's text ("Failed to connect to 127.0.0.1 port …").
        {"transport failure", 0, nullptr, "the service could not be reached"},
    };
    for (const auto& c : cases) {
        fake.dialog_records.clear();
        config.development_api_base = c.status == 0 ? dead_base : server.base();
        server.answer_stop(c.status, "{}");
        state.tray_state.set({});  // signed in afresh, with the API base of this case
        sign_in_with_timer();
        ASSERT_TRUE(request_tray_stop(app)) << c.name;
        run_threads();
        const std::string line = log_messages().back();
        const std::string logged = c.status == 0 ? "tray: stop failed (" : "tray: stop rejected (";
        ASSERT_TRUE(line.starts_with(logged) && line.ends_with(")")) << c.name << ": " << line;
        const std::string reason = line.substr(logged.size(), line.size() - logged.size() - 1);
        if (c.reason != nullptr) {
            EXPECT_EQ(reason, c.reason) << c.name;
        } else {
            EXPECT_TRUE(reason.starts_with("Failed to connect to 127.0.0.1 port ")) << c.name << ": " << reason;
        }
        const auto shown = dialogs();
        ASSERT_EQ(shown.size(), 1u) << c.name;
        const auto& dialog = shown[0];
        EXPECT_EQ(dialog.title, "Kestrune") << c.name;
        EXPECT_EQ(dialog.text,
                  "Kestrune couldn\u2019t stop the timer (" + (c.shown != nullptr ? c.shown : reason) + ").")
            << c.name;
        EXPECT_EQ(dialog.secondary, "It may still be running.") << c.name;
        EXPECT_FALSE(dialog.secondary_selectable) << c.name;
        EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Try again", "Close"})) << c.name;
        EXPECT_EQ(dialog.default_button, "Try again") << c.name;
        EXPECT_FALSE(state.stop_in_flight.load()) << c.name;
    }
    // Close (the empty answer queue) sends nothing more: one stop per case.
    EXPECT_EQ(server.seen().size(), std::size(cases) - 1);
    EXPECT_EQ(fake.count("ask_dialog"), std::size(cases));
    EXPECT_EQ(fake.count("message_dialog"), 0u);
}

TEST_F(StopDialogTest, AStopThatWentThroughShowsNothing) {
    for (const int status : {200, 204, 404}) {
        server.answer_stop(status, "{}");
        sign_in_with_timer();
        ASSERT_TRUE(request_tray_stop(app));
        run_threads();
    }
    EXPECT_EQ(stops_sent(), 3u);
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(StopDialogTest, SignedOutSaysSoAndOffersNoRetry) {
    // Answered 401: the session ends (the next poll drops it), the log says what the service said.
    server.answer_stop(401, "{}");
    sign_in_with_timer();
    const TrayState before = tray();
    ASSERT_TRUE(request_tray_stop(app));
    run_threads();
    EXPECT_EQ(log_messages().back(), "tray: stop rejected (401 Unauthorized)");
    EXPECT_EQ(tray().session, before.session);
    EXPECT_TRUE(state.poll_now.load());

    // No session at all (dropped while the user looked): nothing is sent, and the same is said.
    state.tray_state.with([](TrayState& s) { s.session.reset(); });
    ASSERT_TRUE(request_tray_stop(app));
    run_threads();
    EXPECT_EQ(log_messages().back(), "tray: stop with no session");

    EXPECT_EQ(stops_sent(), 1u);
    ASSERT_EQ(dialogs().size(), 2u);
    for (const auto& dialog : dialogs()) {
        EXPECT_EQ(dialog.title, "Kestrune");
        EXPECT_EQ(dialog.text,
                  "Kestrune couldn\u2019t stop the timer: you are signed out. Sign in again and stop it there.");
        EXPECT_EQ(dialog.buttons, std::vector<std::string>{"OK"});
    }
    EXPECT_EQ(fake.count("ask_dialog"), 0u);
}

TEST_F(StopDialogTest, TryAgainSendsExactlyOneMoreStopThroughTheSamePath) {
    server.answer_stop(503, "{}");
    sign_in_with_timer();
    // The first dialog: Try again, and by then the service takes stops again.
    fake.dialog_answers = {true};
    bool flag_while_open = true;
    fake.while_dialog_open = [&] {
        flag_while_open = state.stop_in_flight.load();
        server.answer_stop(200, "{}");
    };
    ASSERT_TRUE(request_tray_stop(app));
    run_threads();
    EXPECT_FALSE(flag_while_open) << "the failed stop is over while its dialog is open";
    EXPECT_EQ(stops_sent(), 2u);
    EXPECT_EQ(names, (std::vector<std::string>{"tray-stop", "tray-stop"}));
    EXPECT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(log_count("tray: stop rejected (503 Service Unavailable)"), 1u);
    EXPECT_EQ(log_count("tray: stopped timer (200 OK)"), 1u);
    EXPECT_FALSE(state.stop_in_flight.load());

    // Failing again asks again; Close then ends it.
    fake.while_dialog_open = nullptr;
    server.answer_stop(503, "{}");
    fake.dialog_answers = {true, false};
    ASSERT_TRUE(request_tray_stop(app));
    run_threads();
    EXPECT_EQ(stops_sent(), 4u);
    EXPECT_EQ(dialogs().size(), 3u);
}

TEST_F(StopDialogTest, TryAgainWhileAnotherStopIsUnderWaySendsNothingMore) {
    server.answer_stop(503, "{}");
    sign_in_with_timer();
    fake.dialog_answers = {true};
    // Another stop (a click on the tray, say) began while the dialog was open.
    fake.while_dialog_open = [&] { state.stop_in_flight.store(true); };
    ASSERT_TRUE(request_tray_stop(app));
    run_threads();
    EXPECT_EQ(stops_sent(), 1u);
    EXPECT_EQ(names.size(), 1u);
}

TEST_F(StopTest, OutcomesByStatus) {
    struct Case {
        int status;
        const char* logged;
    };
    const Case cases[] = {
        {200, "tray: stopped timer (200 OK)"},        {204, "tray: stopped timer (204 No Content)"},
        {404, "tray: stopped timer (404 Not Found)"}, {401, "tray: stop rejected (401 Unauthorized)"},
        {409, "tray: stop rejected (409 Conflict)"},  {500, "tray: stop rejected (500 Internal Server Error)"},
        {302, "tray: stop rejected (302 Found)"},     {599, "tray: stop rejected (599 <unknown status code>)"},
    };
    sign_in_with_timer();
    const TrayState before = tray();
    std::size_t requests = 0;
    for (const auto& c : cases) {
        state.poll_now = false;
        server.answer_stop(c.status, "{}");
        tray_stop(app);
        EXPECT_EQ(log_messages().back(), c.logged) << c.status;
        EXPECT_TRUE(state.poll_now.load()) << c.status;
        EXPECT_EQ(popover_scripts().back(), bridge::refresh_call) << c.status;
        EXPECT_EQ(server.seen().size(), ++requests) << c.status;
    }
    // Neither the stop nor its refusal changes the session or the running timer: the next poll does.
    EXPECT_EQ(tray().session, before.session);
    EXPECT_EQ(tray().running, before.running);
    EXPECT_EQ(tray().generation, before.generation);
    EXPECT_EQ(popover_scripts().size(), std::size(cases));
}

TEST_F(StopTest, ThePollerIsAskedOnlyOnceTheAnswerIsIn) {
    sign_in_with_timer();
    server.hold();
    std::thread stop([&] { tray_stop(app); });
    ASSERT_TRUE(server.wait_for_requests(1));
    // The stop is under way: the poller must not read the old timer back yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(state.poll_now.load());
    EXPECT_TRUE(popover_scripts().empty());
    server.release();
    stop.join();
    EXPECT_TRUE(state.poll_now.load());
    EXPECT_EQ(popover_scripts(), std::vector<std::string>{bridge::refresh_call});
}

TEST_F(StopTest, SendsThePostTheApiExpects) {
    sign_in_with_timer();
    tray_stop(app);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/v1/time-entries/timer/stop");
    EXPECT_EQ(seen[0].authorization, "Bearer tok-1");
    EXPECT_EQ(seen[0].content_type, "application/json");
    EXPECT_EQ(nlohmann::json::parse(seen[0].body), (nlohmann::json{{"userId", test_user_id}}));
}

TEST_F(StopTest, TheStopWaitsFifteenSecondsThroughTheDesktopsProxy) {
    // Longer than a poll's 8 seconds: a slow stop is still a stop.
    const auto options = stop_client_options(app);
    EXPECT_EQ(options.timeout, std::chrono::seconds(15));
    ASSERT_TRUE(options.proxy_for);
    fake.proxy = "http://proxy.example:3128";
    EXPECT_EQ(options.proxy_for("https://api.kestrune.com/api/v1/time-entries/timer/stop"),
              "http://proxy.example:3128");
}

TEST_F(StopTest, TransportFailureIsLoggedAndThePollerStillAsked) {
    std::string dead_base;
    {
        test::ApiServer gone;
        dead_base = gone.base();
    }
    config.development_api_base = dead_base;
    sign_in_with_timer();
    tray_stop(app);
    const std::string line = log_messages().back();
    EXPECT_TRUE(line.starts_with("tray: stop failed (") && line.ends_with(")")) << line;
    EXPECT_GT(line.size(), std::string("tray: stop failed ()").size());
    EXPECT_TRUE(state.poll_now.load());
    EXPECT_EQ(popover_scripts().back(), bridge::refresh_call);
}

TEST_F(StopTest, WithoutASessionNothingIsSent) {
    tray_stop(app);
    EXPECT_EQ(log_messages(), std::vector<std::string>{"tray: stop with no session"});
    EXPECT_TRUE(server.seen().empty());
    EXPECT_FALSE(state.poll_now.load());
    EXPECT_TRUE(popover_scripts().empty());
}

TEST_F(StopTest, WithoutATimerWindowTheStopStillCompletes) {
    fake.windows.erase("popover");
    sign_in_with_timer();
    tray_stop(app);
    EXPECT_EQ(log_messages().back(), "tray: stopped timer (200 OK)");
    EXPECT_EQ(fake.count("eval_script popover"), 0u);
}

TEST_F(StopTest, TwoQuickClicksSendOneStop) {
    sign_in_with_timer();
    server.hold();
    timer_item_clicked(app);
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_TRUE(state.stop_in_flight.load());
    timer_item_clicked(app);  // while the first stop is under way
    timer_item_clicked(app);
    server.release();
    ASSERT_TRUE(test::eventually([&] { return !state.stop_in_flight.load(); }));
    EXPECT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(log_count("tray: stopped timer (200 OK)"), 1u);
    EXPECT_EQ(fake.count("show popover"), 0u);

    // Once it is done, the next click sends a stop again.
    timer_item_clicked(app);
    ASSERT_TRUE(server.wait_for_requests(2));
    ASSERT_TRUE(test::eventually([&] { return !state.stop_in_flight.load(); }));
    EXPECT_EQ(log_count("tray: stopped timer (200 OK)"), 2u);
}

TEST_F(StopTest, ClickWithoutATimerOpensTheTimerWindow) {
    on_set_session(app, "main", "tok-1", test_user_id, "c1");
    timer_item_clicked(app);
    EXPECT_TRUE(fake.windows.at("popover").visible);
    EXPECT_FALSE(state.stop_in_flight.load());
    EXPECT_TRUE(server.seen().empty());
}

}  // namespace
}  // namespace kestrune::tray
