#include <gtest/gtest.h>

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
