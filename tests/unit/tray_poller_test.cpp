#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/quit.hpp"
#include "net/http_client.hpp"
#include "tray/api.hpp"
#include "tray/build_tray.hpp"
#include "tray/display.hpp"
#include "tray/poller.hpp"
#include "tray/session.hpp"
#include "tray_test_support.hpp"

namespace kestrune::tray {
namespace {

using namespace std::chrono_literals;
using test::test_user_id;

constexpr const char* running_body =
    R"({"timer_started_at":"2024-05-01T09:30:00Z","hours":"0.5","project_name":"Acme"})";
const RunningTimer running_timer{"Acme", 1714555800, 1800, "2024-05-01T09:30:00Z"};

class PollerTest : public test::TrayTest {
protected:
    PollerTest() {
        config.development_api_base = server.base();
        fake.add_window("main", "http://localhost:3000/");
        auto made = net::make_http_client(api_client_options(app, poll_timeout));
        if (!made) throw std::runtime_error(made.error());
        client = std::move(*made);
    }

    void sign_in(const std::string& token = "tok-1", const std::string& company = "c1") {
        on_set_session(app, "main", token, test_user_id, company);
    }
    bool tick() { return poll_tick(app, poller, *client); }
    // Lets the 20 seconds pass, then ticks.
    bool tick_when_due() {
        clock.advance(poll_interval);
        return tick();
    }
    TrayState tray() { return state.tray_state.get(); }

    test::ApiServer server;
    std::unique_ptr<net::HttpClient> client;
    PollerState poller{.failures = 0, .due = clock.monotonic()};
};

TEST_F(PollerTest, ApiClientsTakeTheProxyFromThePlatform) {
    const auto options = api_client_options(app, poll_timeout);
    EXPECT_EQ(options.timeout, 8s);
    ASSERT_TRUE(options.proxy_for);
    fake.proxy = "http://proxy.example:3128";
    EXPECT_EQ(options.proxy_for("https://api.kestrune.com/api/v1/me"), "http://proxy.example:3128");
    EXPECT_EQ(fake.count("proxy_for_url https://api.kestrune.com/api/v1/me"), 1u);
}

TEST_F(PollerTest, SignedOutPollsNothingButTheScheduleMovesOn) {
    EXPECT_FALSE(tick());
    EXPECT_TRUE(server.seen().empty());
    EXPECT_EQ(poller.due, clock.monotonic() + poll_interval);
}

TEST_F(PollerTest, PollsAtOnceAfterANewSessionThenEveryTwentySeconds) {
    server.answer_running(200, running_body);
    sign_in();
    // The sleeping poller and tray display are woken at once, not at their next due time.
    const auto woken = [](support::Doorbell& bell) {
        const auto asked = std::chrono::steady_clock::now();
        bell.wait_until(asked + 60s);
        return std::chrono::steady_clock::now() - asked < 30s;
    };
    EXPECT_TRUE(woken(state.poller_doorbell));
    EXPECT_TRUE(woken(state.display_doorbell));
    clock.advance(1s);
    ASSERT_TRUE(tick());                         // poll_now from the session push
    EXPECT_TRUE(woken(state.display_doorbell));  // the running timer it read
    EXPECT_FALSE(state.poll_now.load());
    EXPECT_EQ(tray().running, running_timer);

    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/api/v1/time-entries/timer/running");
    EXPECT_EQ(seen[0].user_id_param, test_user_id);
    EXPECT_EQ(seen[0].authorization, "Bearer tok-1");

    for (int second = 1; second < 20; ++second) {
        clock.advance(1s);
        EXPECT_FALSE(tick()) << second;
    }
    clock.advance(1s);
    EXPECT_TRUE(tick());
    EXPECT_EQ(server.seen().size(), 2u);

    // poll_now brings the next poll forward to the next tick.
    clock.advance(1s);
    state.poll_now.store(true);
    EXPECT_TRUE(tick());
    EXPECT_EQ(server.seen().size(), 3u);
}

TEST_F(PollerTest, SuccessWithoutATimerOrWithABrokenBodyMeansNoTimer) {
    sign_in();
    for (const char* body : {"null", "{}", R"({"timer_started_at":null})", "not json at all", ""}) {
        state.tray_state.with([](TrayState& s) { s.running = running_timer; });
        server.answer_running(200, body);
        ASSERT_TRUE(tick_when_due()) << body;
        EXPECT_FALSE(tray().running) << body;
        EXPECT_TRUE(tray().session) << body;
    }
    EXPECT_EQ(log_messages().size(), 1u);  // only the session line
}

TEST_F(PollerTest, Unauthorized401DropsTheSessionOnce) {
    server.answer_running(200, running_body);
    sign_in();
    ASSERT_TRUE(tick());
    const auto generation = tray().generation;

    server.answer_running(401, R"({"error":"unauthorized"})");
    ASSERT_TRUE(tick_when_due());
    EXPECT_FALSE(tray().session);
    EXPECT_FALSE(tray().running);
    EXPECT_EQ(tray().generation, generation + 1);
    EXPECT_EQ(log_count("tray: session rejected (401), dropped"), 1u);

    // Signed out now: no more requests, no more lines.
    EXPECT_FALSE(tick_when_due());
    EXPECT_EQ(server.seen().size(), 2u);
    EXPECT_EQ(log_count("tray: session rejected (401), dropped"), 1u);
}

TEST_F(PollerTest, FailureCounterLogsOnceAndClearsRunningFromTheThirdFailure) {
    server.answer_running(200, running_body);
    sign_in();
    ASSERT_TRUE(tick());
    ASSERT_TRUE(tray().running);

    server.answer_running(503, "{}");
    ASSERT_TRUE(tick_when_due());
    ASSERT_TRUE(tick_when_due());
    EXPECT_EQ(poller.failures, 2u);
    EXPECT_TRUE(tray().running) << "two failures keep the last known timer";
    EXPECT_EQ(log_count_starting("tray: poll failing ("), 0u);

    ASSERT_TRUE(tick_when_due());
    EXPECT_FALSE(tray().running);
    EXPECT_EQ(log_count("tray: poll failing (503 Service Unavailable)"), 1u);

    ASSERT_TRUE(tick_when_due());
    EXPECT_EQ(poller.failures, 4u);
    EXPECT_EQ(log_count_starting("tray: poll failing ("), 1u);

    server.answer_running(200, running_body);
    ASSERT_TRUE(tick_when_due());
    EXPECT_EQ(poller.failures, 0u);
    EXPECT_EQ(log_count("tray: poll recovered after 4"), 1u);
    EXPECT_EQ(tray().running, running_timer);

    // A 401 also resets the counter.
    server.answer_running(500, "{}");
    ASSERT_TRUE(tick_when_due());
    server.answer_running(401, "{}");
    ASSERT_TRUE(tick_when_due());
    EXPECT_EQ(poller.failures, 0u);
}

// The reminders take a failing poll for "not known", so they are woken when
// polls start failing and again at the first answer, and not by the polls between.
TEST_F(PollerTest, TheRemindersHearWhenPollsStartAndStopFailing) {
    const auto rung = [](support::Doorbell& bell) {
        const auto asked = std::chrono::steady_clock::now();
        bell.wait_until(asked + 300ms);
        return std::chrono::steady_clock::now() - asked < 150ms;
    };
    server.answer_running(200, R"({"timer_started_at":null})");
    sign_in();
    ASSERT_TRUE(tick());
    (void)rung(state.reminder_doorbell);  // the session's own ring
    struct Step {
        const char* name;
        int status;
        bool failed;
        bool reminders_woken;
    };
    const std::vector<Step> steps = {
        {"an answer with no timer", 200, false, false},
        {"the first failure", 503, true, true},
        {"the second", 500, true, false},
        {"the third (the tray says it cannot reach the service)", 503, true, false},
        {"the first answer", 200, false, true},
        {"another failure", 502, true, true},
        {"a 401 is an answer", 401, false, true},
    };
    for (const Step& step : steps) {
        server.answer_running(step.status, R"({"timer_started_at":null})");
        ASSERT_TRUE(tick_when_due()) << step.name;
        EXPECT_EQ(tray().poll_failed, step.failed) << step.name;
        EXPECT_EQ(rung(state.reminder_doorbell), step.reminders_woken) << step.name;
    }
}

TEST_F(PollerTest, StatusesOutsideTwoHundredsAreFailures) {
    sign_in();
    for (const int status : {302, 403, 404, 429, 599}) {
        state.tray_state.with([](TrayState& s) { s.running = running_timer; });
        poller.failures = 2;
        server.answer_running(status, "{}");
        ASSERT_TRUE(tick_when_due()) << status;
        EXPECT_FALSE(tray().running) << status;
    }
    EXPECT_EQ(log_count("tray: poll failing (302 Found)"), 1u);
    EXPECT_EQ(log_count("tray: poll failing (403 Forbidden)"), 1u);
    EXPECT_EQ(log_count("tray: poll failing (404 Not Found)"), 1u);
    EXPECT_EQ(log_count("tray: poll failing (429 Too Many Requests)"), 1u);
    EXPECT_EQ(log_count("tray: poll failing (599 <unknown status code>)"), 1u);
}

TEST_F(PollerTest, ARedirectIsAFailureAndItsTargetIsNeverAsked) {
    sign_in();
    for (const int status : {301, 302, 303, 307, 308}) {
        server.answer_running(status, "{}", server.url("/elsewhere"));
        ASSERT_TRUE(tick_when_due()) << status;
    }
    EXPECT_EQ(poller.failures, 5u);
    EXPECT_FALSE(tray().running);
    EXPECT_EQ(log_count("tray: poll failing (303 See Other)"), 1u);  // the third in a row
    for (const auto& seen : server.seen()) EXPECT_EQ(seen.path, "/api/v1/time-entries/timer/running");
    EXPECT_EQ(server.seen().size(), 5u) << "the token went to the redirect's target";
}

TEST_F(PollerTest, TransportFailuresCountTooAndTheCounterSaturates) {
    std::string dead_base;
    {
        test::ApiServer gone;
        dead_base = gone.base();
    }
    config.development_api_base = dead_base;
    sign_in();
    state.tray_state.with([](TrayState& s) { s.running = running_timer; });

    ASSERT_TRUE(tick());
    ASSERT_TRUE(tick_when_due());
    EXPECT_TRUE(tray().running);
    ASSERT_TRUE(tick_when_due());
    EXPECT_FALSE(tray().running);
    const auto lines = log_messages();
    ASSERT_EQ(log_count_starting("tray: poll failing ("), 1u);
    const std::string& failing = lines.back();
    EXPECT_TRUE(failing.ends_with(")")) << failing;
    EXPECT_GT(failing.size(), std::string("tray: poll failing ()").size()) << "the client's error text is named";

    poller.failures = std::numeric_limits<std::uint32_t>::max();
    ASSERT_TRUE(tick_when_due());
    EXPECT_EQ(poller.failures, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(log_count_starting("tray: poll failing ("), 1u);
}

TEST_F(PollerTest, StaleAnswerIsDroppedWhenTheSessionChangedMeanwhile) {
    sign_in("tok-1", "company-a");
    server.answer_running(200, running_body);
    server.hold();
    auto poll = std::async(std::launch::async, [&] { return tick(); });
    ASSERT_TRUE(server.wait_for_requests(1));

    sign_in("tok-1", "company-b");  // a new session while the answer is under way
    const auto generation = tray().generation;
    server.release();
    ASSERT_TRUE(poll.get());
    EXPECT_FALSE(tray().running) << "an answer for the old session is not written";
    EXPECT_EQ(tray().generation, generation);

    // The new session polls at once and takes the answer.
    ASSERT_TRUE(tick());
    EXPECT_EQ(tray().running, running_timer);
}

// A client that answers at once, after running `meanwhile` as if while its request were on its way.
class InFlightClient : public net::HttpClient {
public:
    std::function<void()> meanwhile;
    support::Result<net::Response> answer = net::Response{};
    support::Result<net::Response> get(const std::string&, const net::Headers&) override {
        if (meanwhile) meanwhile();
        return answer;
    }
    support::Result<net::Response> post_json(const std::string&, const net::Headers&, const nlohmann::json&) override {
        return support::fail("the poller only reads");
    }
};

// The session is replaced while the request is on its way, or just after its
// answer came back: between the poller's check of the generation and its
// write, were they two steps, the stale answer would land on the new session.
TEST_F(PollerTest, NoAnswerForASessionReplacedWhileItsRequestWasOutIsWritten) {
    const RunningTimer newer_timer{"Newer", 1714560000, 60};
    struct Case {
        const char* name;
        support::Result<net::Response> answer;
        std::uint32_t failures_before;
    };
    const Case cases[] = {
        {"a running timer", net::Response{200, running_body}, 0},
        {"no running timer", net::Response{200, "{}"}, 0},
        {"401", net::Response{401, "{}"}, 0},
        {"a third 503 in a row", net::Response{503, "{}"}, 2},
        {"a third transport failure in a row", support::fail("timed out"), 2},
    };
    enum class Moment { during_the_request, once_the_answer_is_back };
    for (const Moment moment : {Moment::during_the_request, Moment::once_the_answer_is_back}) {
        for (const auto& c : cases) {
            const std::string name =
                std::string(c.name) + (moment == Moment::during_the_request ? ", during the request" : ", after it");
            sign_in("tok-old");
            poller.failures = c.failures_before;
            std::uint64_t newer_generation = 0;
            const auto replace_session = [&] {
                sign_in("tok-new");
                state.tray_state.with([&](TrayState& s) {
                    s.running = newer_timer;
                    newer_generation = s.generation;
                });
            };
            // Armed as the answer returns: the session changes at the next release of the state's lock.
            bool armed = false;
            state.tray_state.set_after_release([&] {
                if (!armed) return;
                armed = false;
                replace_session();
            });
            InFlightClient in_flight;
            in_flight.answer = c.answer;
            if (moment == Moment::during_the_request)
                in_flight.meanwhile = replace_session;
            else
                in_flight.meanwhile = [&] { armed = true; };
            const auto rejections = log_count("tray: session rejected (401), dropped");

            ASSERT_TRUE(poll_tick(app, poller, in_flight)) << name;
            state.tray_state.set_after_release(nullptr);
            EXPECT_FALSE(armed) << name;
            const auto after = tray();
            ASSERT_TRUE(after.session) << name;
            EXPECT_EQ(after.session->token, "tok-new") << name;
            EXPECT_EQ(after.running, newer_timer) << name;
            EXPECT_EQ(after.generation, newer_generation) << name;
            // A 401 that came back before the new session was the old session's end, and is logged as such.
            const bool old_session_ended =
                moment == Moment::once_the_answer_is_back && c.answer && c.answer->status == 401;
            EXPECT_EQ(log_count("tray: session rejected (401), dropped"), rejections + (old_session_ended ? 1 : 0))
                << name;
        }
    }
}

// The tooltip from the third failed poll in a row until a poll gets any answer.
TEST_F(PollerTest, TheTooltipSaysWhenTheServiceCannotBeReached) {
    ASSERT_TRUE(build_tray(app));
    DisplayLoopState display = make_display_loop_state(app);
    const auto shown = [&] {
        (void)display_tick(app, display);
        const auto& icon = fake.tray_icons.at(app::tray_icon_id);
        return std::pair{icon.tooltip, icon.title};
    };
    const std::string unreachable = "Kestrune \u2014 can\u2019t reach the service";
    const std::string with_timer = "Kestrune — Acme · ";
    struct Step {
        const char* name;
        support::Result<net::Response> answer;
        std::string tooltip;  // a whole text, or the start of the running timer's
        std::string title;    // "" for the running timer's
    };
    const Step steps[] = {
        {"the timer runs", net::Response{200, running_body}, with_timer, ""},
        {"a first 503", net::Response{503, "{}"}, with_timer, ""},
        {"a second failure, no answer", support::fail("timed out"), with_timer, ""},
        {"the third failure in a row", net::Response{500, "{}"}, unreachable, "--:--"},
        {"a fourth", support::fail("Couldn't connect to server"), unreachable, "--:--"},
        {"an answer whose body is garbage", net::Response{200, "<html>"}, "Kestrune", "--:--"},
        {"one failure", net::Response{503, "{}"}, "Kestrune", "--:--"},
        {"two", net::Response{503, "{}"}, "Kestrune", "--:--"},
        {"three", net::Response{502, "{}"}, unreachable, "--:--"},
        {"an answer with the timer", net::Response{200, running_body}, with_timer, ""},
        {"three more failures", net::Response{503, "{}"}, with_timer, ""},
        {"", net::Response{503, "{}"}, with_timer, ""},
        {"", net::Response{503, "{}"}, unreachable, "--:--"},
        {"a 401 is an answer too", net::Response{401, "{}"}, "Kestrune", "--:--"},
    };
    sign_in();
    InFlightClient client;
    for (const auto& step : steps) {
        client.answer = step.answer;
        clock.advance(poll_interval);
        ASSERT_TRUE(poll_tick(app, poller, client)) << step.name;
        const auto [tooltip, title] = shown();
        if (step.title.empty()) {
            EXPECT_TRUE(tooltip.starts_with(step.tooltip)) << step.name << ": " << tooltip;
            EXPECT_TRUE(title.starts_with("▶ ")) << step.name << ": " << title;
        } else {
            EXPECT_EQ(tooltip, step.tooltip) << step.name;
            EXPECT_EQ(title, step.title) << step.name;
        }
    }
    EXPECT_FALSE(tray().session) << "the 401 dropped the session";
}

TEST_F(PollerTest, StaleUnauthorizedDoesNotDropANewerSession) {
    sign_in("tok-old");
    server.answer_running(401, "{}");
    server.hold();
    auto poll = std::async(std::launch::async, [&] { return tick(); });
    ASSERT_TRUE(server.wait_for_requests(1));

    sign_in("tok-new");
    server.release();
    ASSERT_TRUE(poll.get());
    ASSERT_TRUE(tray().session);
    EXPECT_EQ(tray().session->token, "tok-new");
    EXPECT_EQ(log_count("tray: session rejected (401), dropped"), 0u);
    EXPECT_EQ(poller.failures, 0u);
}

TEST_F(PollerTest, StaleFailuresDoNotClearTheNewSessionsTimer) {
    sign_in("tok-old");
    poller.failures = 2;
    server.answer_running(503, "{}");
    server.hold();
    auto poll = std::async(std::launch::async, [&] { return tick(); });
    ASSERT_TRUE(server.wait_for_requests(1));

    sign_in("tok-new");
    state.tray_state.with([](TrayState& s) { s.running = running_timer; });
    server.release();
    ASSERT_TRUE(poll.get());
    EXPECT_EQ(poller.failures, 3u);
    EXPECT_EQ(tray().running, running_timer);
}

}  // namespace
}  // namespace kestrune::tray
