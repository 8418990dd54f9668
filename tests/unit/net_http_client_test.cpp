#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "net/http_client.hpp"
#include "net/reason_phrase.hpp"
#include "tray_test_support.hpp"

namespace kestrune::net {
namespace {

using namespace std::chrono_literals;

TEST(NetReasonPhrase, Table) {
    EXPECT_EQ(reason_phrase(200), "OK");
    EXPECT_EQ(reason_phrase(204), "No Content");
    EXPECT_EQ(reason_phrase(401), "Unauthorized");
    EXPECT_EQ(reason_phrase(404), "Not Found");
    EXPECT_EQ(reason_phrase(418), "I'm a teapot");
    EXPECT_EQ(reason_phrase(503), "Service Unavailable");
    EXPECT_EQ(reason_phrase(511), "Network Authentication Required");
    EXPECT_EQ(reason_phrase(599), "");
    EXPECT_EQ(reason_phrase(0), "");
    EXPECT_EQ(status_text(503), "503 Service Unavailable");
    EXPECT_EQ(status_text(599), "599");
}

std::unique_ptr<HttpClient> client(std::chrono::milliseconds timeout = 5s) {
    auto made = make_http_client({.timeout = timeout, .follow_redirects = false, .user_agent = "test"});
    if (!made) throw std::runtime_error(made.error());
    return std::move(*made);
}

TEST(NetHttpClient, GetAndPostCarryHeadersBodyAndStatus) {
    test::ApiServer server;
    server.answer_running(503, R"({"busy":true})");
    auto c = client();
    const auto got = c->get(server.base() + "/time-entries/timer/running?userId=u-1", {{"Authorization", "Bearer t"}});
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->status, 503);  // any status is an answer, not an error
    EXPECT_EQ(got->body, R"({"busy":true})");

    server.answer_stop(201, R"({"ok":1})");
    const auto posted = c->post_json(server.base() + "/time-entries/timer/stop", {{"Authorization", "Bearer t"}},
                                     nlohmann::json{{"userId", "u-1"}});
    ASSERT_TRUE(posted) << posted.error();
    EXPECT_EQ(posted->status, 201);
    EXPECT_EQ(posted->body, R"({"ok":1})");

    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].user_id_param, "u-1");
    EXPECT_EQ(seen[0].authorization, "Bearer t");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].content_type, "application/json");
    EXPECT_EQ(seen[1].body, R"({"userId":"u-1"})");
}

TEST(NetHttpClient, RedirectsAreNotFollowed) {
    test::ApiServer server;
    const auto answer = client()->get(server.url("/redirect"), {});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 302);
    EXPECT_EQ(server.seen().size(), 0u);  // the target was not asked
}

TEST(NetHttpClient, WholeRequestTimeOut) {
    test::ApiServer server;
    server.hold();
    const auto started = std::chrono::steady_clock::now();
    const auto answer = client(300ms)->get(server.base() + "/time-entries/timer/running", {});
    const auto took = std::chrono::steady_clock::now() - started;
    server.release();
    ASSERT_FALSE(answer);
    EXPECT_FALSE(answer.error().empty());
    EXPECT_LT(took, 5s);
}

TEST(NetHttpClient, TransportFailuresAndUnsendableRequestsAreErrors) {
    std::string dead;
    {
        test::ApiServer gone;
        dead = gone.base();
    }
    auto c = client();
    const auto refused = c->get(dead + "/time-entries/timer/running", {});
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());

    EXPECT_FALSE(c->get("file:///etc/passwd", {}));
    EXPECT_FALSE(c->get("ftp://127.0.0.1/", {}));

    test::ApiServer server;
    const auto injected =
        c->get(server.base() + "/time-entries/timer/running", {{"Authorization", "Bearer t\r\nX-Evil: 1"}});
    ASSERT_FALSE(injected);
    EXPECT_TRUE(server.seen().empty());
}

TEST(NetHttpClient, ClientsOnSeveralThreads) {
    test::ApiServer server;
    server.answer_running(200, "{}");
    auto one_thread = [&] {
        auto c = client();
        int ok = 0;
        for (int i = 0; i < 5; ++i) {
            const auto answer = c->get(server.base() + "/time-entries/timer/running", {});
            ok += answer && answer->status == 200 ? 1 : 0;
        }
        return ok;
    };
    auto a = std::async(std::launch::async, one_thread);
    auto b = std::async(std::launch::async, one_thread);
    EXPECT_EQ(a.get() + b.get(), 10);
}

}  // namespace
}  // namespace kestrune::net
