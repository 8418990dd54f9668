/*
 * Checks the HTTP client against real servers on the loopback interface, and the tables that turn
 * status codes into text. Most client tests build a client with client(), send a request and look
 * at two sides: the result the caller gets and what the server recorded. The ApiServer plays the
 * service's timer endpoints; SizedServer, defined below, sends bodies of a chosen size and doubles
 * as a proxy. The rule running through them is that an HTTP status counts as an answer, whereas a
 * request that can't be sent or completed gives an error text.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "expected_text.hpp"
#include "net/http_client.hpp"
#include "net/reason_phrase.hpp"
#include "tray_test_support.hpp"

namespace kestrune::net {
namespace {

using namespace std::chrono_literals;

// The IANA registry's phrases, written out once more: every code, every letter.
const std::map<int, std::string_view> registry = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// Walks the whole range and not just the table, so a phrase for an unregistered code fails as well
// as a missing one: 404 must give "Not Found", 306 an empty text.
TEST(NetReasonPhrase, EveryRegisteredCodeAndNoOther) {
    for (int code = 0; code <= 1000; ++code) {
        const auto known = registry.find(code);
        const std::string_view expected = known == registry.end() ? "" : known->second;
        EXPECT_EQ(reason_phrase(code), expected) << code;
    }
    // A negative code must not be taken for its positive counterpart.
    EXPECT_EQ(reason_phrase(-404), "");
}

TEST(NetReasonPhrase, StatusTextNamesUnknownCodes) {
    EXPECT_EQ(status_text(503), "503 Service Unavailable");
    EXPECT_EQ(status_text(418), "418 I'm a teapot");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
    EXPECT_EQ(status_text(306), "306 <unknown status code>");  // unused in the registry
}

// Throws when no client can be made, which gtest reports as a failure of the calling test, so
// callers can use the pointer without checking it.
std::unique_ptr<HttpClient> client(std::chrono::milliseconds timeout = 5s) {
    ClientOptions options;
    options.timeout = timeout;
    options.user_agent = "test";
    auto made = make_http_client(options);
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
    // From here on the test reads what the server received; the GET comes first in seen(), the
    // POST second.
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
    // The server holds its answer back, so only the client's own limit can end the request. It is
    // released before the assertions, because a failing ASSERT leaves the test at once.
    server.hold();
    const auto started = std::chrono::steady_clock::now();
    const auto answer = client(300ms)->get(server.base() + "/time-entries/timer/running", {});
    const auto took = std::chrono::steady_clock::now() - started;
    server.release();
    ASSERT_FALSE(answer);
    EXPECT_FALSE(answer.error().empty());
    // The bound is far above the 300 ms asked for, so a slow machine doesn't fail the test, yet it
    // still shows that the chosen limit was used and not a much longer one.
    EXPECT_LT(took, 5s);
}

TEST(NetHttpClient, TransportFailuresAndUnsendableRequestsAreErrors) {
    std::string dead;
    {
        // The server lives just long enough to hand out its address. After the block nothing
        // listens there, so the connection is refused.
        test::ApiServer gone;
        dead = gone.base();
    }
    auto c = client();
    const auto refused = c->get(dead + "/time-entries/timer/running", {});
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());

    // Schemes other than HTTP are errors, so a URL can't make the client read a local file.
    EXPECT_FALSE(c->get("file:///etc/passwd", {}));
    EXPECT_FALSE(c->get("ftp://127.0.0.1/", {}));

    test::ApiServer server;
    // The line break inside the value would start a second header on the wire. The request has to
    // be refused before it is sent, which the empty seen() list confirms.
    const auto injected =
        c->get(server.base() + "/time-entries/timer/running", {{"Authorization", "Bearer t\r\nX-Evil: 1"}});
    ASSERT_FALSE(injected);
    EXPECT_TRUE(server.seen().empty());
}

// A server with bodies of chosen sizes, and a stand-in proxy that answers every
// request it is sent itself (an absolute URL as its target) and records it.
class SizedServer {
public:
    // Registers the handlers first, then binds, then starts the thread. Binding on the calling
    // thread means port_ is set before url() can be called.
    SizedServer() {
        server_.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // Plain bytes: the server sends them as they are.
            res.set_content(std::string(std::stoul(req.matches[1].str()), 'b'), "application/octet-stream");
        });
        server_.Get(R"(/json/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // JSON: compressed on the way when the client accepts it.
            res.set_content(std::string(std::stoul(req.matches[1].str()), ' '), "application/json");
        });
        // Runs before the routes above. A client talking to a proxy puts the whole URL into the
        // request line, while one talking to the server itself sends just a path, which is left to
        // the routes.
        server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (!req.target.starts_with("http://")) return httplib::Server::HandlerResponse::Unhandled;
            std::lock_guard lock(mutex_);
            proxied_.push_back(req.target);
            res.set_content("via proxy", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
        // Notes what was really sent, which the client can't tell from the unpacked body it
        // returns. A later answer to the same path replaces the entry.
        server_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            std::lock_guard lock(mutex_);
            sent_[req.path] = {res.get_header_value("Content-Encoding"), res.body.size()};
            logged_.notify_all();
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits up to 5000 steps of 1 ms, so that requests, and the stop() in the destructor, meet
        // a running server.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
    }
    ~SizedServer() {
        // stop() makes the listening call return, and only then can the join finish. The thread
        // must be joined before its member is destroyed, or the program would terminate.
        server_.stop();
        thread_.join();
    }
    // An empty path gives the bare address, which the proxy test hands out as the proxy's URL.
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> proxied() {
        std::lock_guard lock(mutex_);
        return proxied_;
    }
    // The encoding and size in which the answer to `path` went out (logged after writing).
    std::pair<std::string, std::size_t> sent(const std::string& path) {
        // The client may have its answer before the logger has run, hence the wait. If nothing is
        // logged within 10 s, the result is an empty encoding and size 0.
        std::unique_lock lock(mutex_);
        logged_.wait_for(lock, 10s, [&] { return sent_.contains(path); });
        return sent_.contains(path) ? sent_[path] : std::pair<std::string, std::size_t>{};
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards proxied_ and sent_, which the server's threads write and the test's thread reads.
    std::mutex mutex_;
    std::condition_variable logged_;
    std::vector<std::string> proxied_;
    std::map<std::string, std::pair<std::string, std::size_t>> sent_;
};

constexpr std::size_t mib = 1024 * 1024;

// The limit itself is allowed: 1048576 bytes arrive whole and 1048577 are refused. A refused body
// is an error, not a body cut short.
TEST(NetHttpClient, BodiesAreCappedAtOneMebibyteAfterDecompression) {
    SizedServer server;
    auto c = client();
    const auto at_limit = c->get(server.url("/bytes/" + std::to_string(mib)), {});
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(at_limit->body.size(), mib);

    const auto over = c->get(server.url("/bytes/" + std::to_string(mib + 1)), {});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "response body over 1 MiB");

    // 4 MiB of JSON that travels compressed in far less than 1 MiB still counts as 4 MiB.
    const auto bomb = c->get(server.url("/json/" + std::to_string(4 * mib)), {});
    const auto [encoding, wire_bytes] = server.sent("/json/" + std::to_string(4 * mib));
    // Without compression the check below would prove nothing about unpacked size, so the test
    // first makes sure that it took place.
    EXPECT_FALSE(encoding.empty()) << "the body was meant to travel compressed";
    EXPECT_LT(wire_bytes, mib);
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error(), "response body over 1 MiB");

    // The client goes on working after refusing a body.
    const auto small = c->get(server.url("/json/10"), {});
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(small->body, std::string(10, ' '));
}

TEST(NetHttpClient, EveryClientHasATimeOut) {
    // A caller that chose no time-out gets no client, rather than some default.
    EXPECT_EQ(kestrune::test::error_text(make_http_client(ClientOptions{})), "an HTTP client needs a time-out");
    // An explicit zero is refused just like a missing value, so it can't be used to mean "no
    // limit".
    ClientOptions endless_options;
    endless_options.timeout = 0ms;
    const auto endless = make_http_client(endless_options);
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error(), "an HTTP client needs a time-out");
}

TEST(NetHttpClient, ProxyComesFromThePlatformAndLoopbackIsNeverProxied) {
    SizedServer proxy;
    std::vector<std::string> asked;
    ClientOptions options;
    options.timeout = 5s;
    // Records the URLs the client asks about, so the test can tell a request that went direct from
    // one whose lookup merely had no effect.
    options.proxy_for = [&](const std::string& url) -> support::Result<std::string> {
        asked.push_back(url);
        return proxy.url("");
    };
    auto made = make_http_client(options);
    ASSERT_TRUE(made) << made.error();
    auto& c = **made;

    // The .test domain is reserved and has no public address, so an answer can only have come
    // through the proxy.
    const auto remote = c.get("http://api.kestrune.test/api/v1/me", {});
    ASSERT_TRUE(remote) << remote.error();
    EXPECT_EQ(remote->body, "via proxy");
    EXPECT_EQ(proxy.proxied(), std::vector<std::string>{"http://api.kestrune.test/api/v1/me"});
    EXPECT_EQ(asked, std::vector<std::string>{"http://api.kestrune.test/api/v1/me"});

    // Loopback hosts go direct, and the platform is not even asked.
    SizedServer direct;
    for (const std::string& url : {direct.url("/bytes/3"), "http://localhost:" + direct.url("/bytes/3").substr(17)}) {
        const auto answer = c.get(url, {});
        ASSERT_TRUE(answer) << url << ": " << answer.error();
        EXPECT_EQ(answer->body, "bbb") << url;
    }
    // Both counts are still those of the remote request.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(proxy.proxied().size(), 1u);
}

TEST(NetHttpClient, AFailedProxyLookupFailsTheRequest) {
    SizedServer server;
    ClientOptions options;
    options.timeout = 5s;
    options.proxy_for = [](const std::string&) -> support::Result<std::string> {
        return support::fail("the PAC file could not be read");
    };
    auto failing = make_http_client(options);
    // Making the client succeeds, because the proxy is looked up when a request is made. The
    // lookup's failure then ends that request, with its reason in brackets, instead of falling
    // back to a direct connection.
    ASSERT_TRUE(failing);
    const auto refused = (*failing)->get("http://api.kestrune.test/api/v1/me", {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "no proxy for the request (the PAC file could not be read)");

    EXPECT_TRUE(server.proxied().empty());
}

TEST(NetHttpClient, ClientsOnSeveralThreads) {
    test::ApiServer server;
    server.answer_running(200, "{}");
    // A client is made and used on one thread and never shared. If making it throws, the future
    // carries the exception to get().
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
    // Two threads with five requests apiece, so 10 means that none failed.
    EXPECT_EQ(a.get() + b.get(), 10);
}

}  // namespace
}  // namespace kestrune::net
