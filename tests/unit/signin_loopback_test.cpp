#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <span>

#include "fake/test_app.hpp"
#include "net/loopback_socket.hpp"
#include "signin/loopback_listener.hpp"
#include "signin/loopback_request.hpp"

namespace kestrune {
namespace {

using signin::ListenerStep;

constexpr const char* state = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// A browser's side of one connection, on the program's own socket code.
class Client {
public:
    explicit Client(std::uint16_t port) {
        auto connected = net::connect_loopback(port);
        connected_ = connected.has_value();
        if (connected) socket_ = std::move(*connected);
    }

    bool connected() const { return connected_; }
    void send(const std::string& bytes) { ASSERT_TRUE(net::send_all(socket_, bytes, std::chrono::seconds(5))); }
    // Sends the bytes and goes away at once: end of input, then a reset.
    void send_and_abort(const std::string& bytes) {
        send(bytes);
        net::close_with_reset(std::move(socket_));
    }
    bool answered() { return readable(std::chrono::milliseconds(0)); }
    // Everything until the listener closes the connection (at most 5 s of silence).
    std::string answer() {
        std::string all;
        while (readable(std::chrono::seconds(5))) {
            const std::string got = net::receive_once(socket_, 4096);
            if (got.empty()) break;
            all += got;
        }
        return all;
    }

private:
    bool readable(std::chrono::milliseconds timeout) {
        if (!socket_) return false;
        const net::NativeSocket fd = socket_.fd();
        return net::wait_readable(std::span(&fd, 1), timeout)[0];
    }

    net::Socket socket_;
    bool connected_ = false;
};

class Loopback : public testing::Test {
protected:
    void SetUp() override {
        t.add_config_windows();
        auto socket = net::bind_loopback_listener();
        ASSERT_TRUE(socket) << socket.error();
        port = *net::local_port(*socket);
        ASSERT_TRUE(net::set_non_blocking(*socket));
        listener = signin::make_loopback_listener(t.app, std::move(*socket), state);
    }
    // Ticks (waiting for the sockets in between, as the thread does) until the
    // client has an answer or the listener is done.
    ListenerStep drive(Client& client) {
        for (int i = 0; i < 250; ++i) {
            const auto step = signin::loopback_listener_tick(t.app, listener);
            if (step != ListenerStep::Waiting || client.answered()) return step;
            signin::wait_for_browser(listener, std::chrono::milliseconds(20));
        }
        return ListenerStep::Waiting;
    }
    // Sends one request; the answer and what the listener did.
    std::pair<std::string, ListenerStep> exchange(const std::string& request) {
        Client client(port);
        EXPECT_TRUE(client.connected());
        client.send(request);
        const auto step = drive(client);
        return {client.answer(), step};
    }
    std::string main_url() { return t.platform.windows.at("main").url; }

    fake::TestApp t;
    std::uint16_t port = 0;
    signin::LoopbackListener listener;
};

const std::string ok_answer = signin::loopback_answer(true);
const std::string refused_answer = signin::loopback_answer(false);

struct RequestCase {
    const char* name;
    std::string request;
    const char* code;  // the code handed on, or nullptr when refused
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }
const std::string S = state;
const std::string hex129(129, 'a');
const std::string hex128(128, 'F');

class LoopbackRequests : public Loopback, public testing::WithParamInterface<RequestCase> {};

TEST_P(LoopbackRequests, AnswerAndHandOff) {
    const auto& c = GetParam();
    const auto [answer, step] = exchange(c.request);
    if (c.code) {
        EXPECT_EQ(answer, ok_answer);
        EXPECT_EQ(step, ListenerStep::HandedOff);
        EXPECT_EQ(main_url(), std::string("http://localhost:3000/auth/callback?code=") + c.code);
        EXPECT_EQ(t.log_messages(), std::vector<std::string>{"loopback: hand-off received \u2192 main"});
        EXPECT_EQ(t.spawned_names(), std::vector<std::string>{"popover-reload"});
        EXPECT_FALSE(listener.socket);
    } else {
        EXPECT_EQ(answer, refused_answer);
        EXPECT_EQ(step, ListenerStep::Waiting);
        EXPECT_EQ(main_url(), "http://localhost:3000/index.html");
        EXPECT_EQ(t.log_messages(), std::vector<std::string>{"loopback: rejected a request (bad state or code)"});
        EXPECT_TRUE(listener.socket);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoopbackRequests,
    testing::Values(
        RequestCase{"get", get("/?state=" + S + "&code=0a1B2c"), "0a1B2c"},
        RequestCase{"post", "POST /?state=" + S + "&code=0a1B2c HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "0a1B2c"},
        RequestCase{"other path", get("/done/here?state=" + S + "&code=beef"), "beef"},
        RequestCase{"code first", get("/?code=12&state=" + S), "12"},
        RequestCase{"no line feed, no version", "GET /?state=" + S + "&code=ab", "ab"},
        RequestCase{"tabs and runs of spaces", "GET \t  /?state=" + S + "&code=ab\t HTTP/1.1\n\n", "ab"},
        RequestCase{"unicode space splits", "GET\u00a0/?state=" + S + "&code=ab HTTP/1.1\r\n", "ab"},
        RequestCase{"128 characters", get("/?state=" + S + "&code=" + hex128), hex128.c_str()},
        RequestCase{"last state counts", get("/?state=0000&state=" + S + "&code=cafe"), "cafe"},
        RequestCase{"keys without = are ignored", get("/?state&code&state=" + S + "&code=cafe&x"), "cafe"},
        RequestCase{"state one character off", get("/?state=1f1e2d3c4b5a69788796a5b4c3d2e1f0&code=ab"), nullptr},
        RequestCase{"state in upper case", get("/?state=0F1E2D3C4B5A69788796A5B4C3D2E1F0&code=ab"), nullptr},
        RequestCase{"state one character short", get("/?state=" + S.substr(1) + "&code=ab"), nullptr},
        RequestCase{"state one character long", get("/?state=" + S + "0&code=ab"), nullptr},
        RequestCase{"state empty", get("/?state=&code=ab"), nullptr},
        RequestCase{"129 characters", get("/?state=" + S + "&code=" + hex129), nullptr},
        RequestCase{"code with g", get("/?state=" + S + "&code=abcg"), nullptr},
        RequestCase{"empty code", get("/?state=" + S + "&code="), nullptr},
        RequestCase{"missing code", get("/?state=" + S), nullptr},
        RequestCase{"missing state", get("/?code=ab"), nullptr},
        RequestCase{"percent-encoded code", get("/?state=" + S + "&code=%41%42"), nullptr},
        RequestCase{"percent-encoded state", get("/?state=%30" + S.substr(1) + "&code=ab"), nullptr},
        RequestCase{"last code counts", get("/?code=ab&state=" + S + "&code=z"), nullptr},
        RequestCase{"keys are exact", get("/?STATE=" + S + "&Code=ab"), nullptr},
        RequestCase{"state in the path only", get("/state=" + S + "&code=ab"), nullptr},
        RequestCase{"query on the second line", "GET / HTTP/1.1\r\nX: /?state=" + S + "&code=ab\r\n\r\n", nullptr},
        RequestCase{"invalid byte is no space", "GET\xa0/?state=" + S + "&code=ab HTTP/1.1\r\n", nullptr},
        RequestCase{"no target", "GET\r\n\r\n", nullptr},
        RequestCase{"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc", 9), nullptr}),
    [](const testing::TestParamInfo<RequestCase>& info) {
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(LoopbackAnswer, ExactBytes) {
    EXPECT_EQ(signin::success_page.size(), 311u);
    EXPECT_EQ(signin::refusal_page.size(), 94u);
    EXPECT_EQ(refused_answer,
              "HTTP/1.1 400 Bad Request \r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 94\r\n"
              "Connection: close\r\n\r\n<!doctype html><meta charset=utf-8><title>Not expected</title><body>"
              "Unexpected request.</body>");
    EXPECT_EQ(ok_answer,
              "HTTP/1.1 200 OK \r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 311\r\n"
              "Connection: close\r\n\r\n<!doctype html><meta charset=utf-8><title>Signed in</title><body "
              "style=\"font-family:system-ui;background:#0f172a;color:#f1f5f9;display:grid;place-items:center;"
              "height:100vh;margin:0\"><div style=\"text-align:center\"><h1>Signed in</h1><p style=\"color:#94a3b8\">"
              "Kestrune is ready \xe2\x80\x94 you can close this tab.</p></div>");
}

TEST_F(Loopback, RefusalThenValidRequestIsAccepted) {
    EXPECT_EQ(exchange(get("/?state=" + S + "&code=xyz")).first, refused_answer);
    const auto [answer, step] = exchange(get("/?state=" + S + "&code=0a1B2c"));
    EXPECT_EQ(answer, ok_answer);
    EXPECT_EQ(step, ListenerStep::HandedOff);
    EXPECT_EQ(main_url(), "http://localhost:3000/auth/callback?code=0a1B2c");
    EXPECT_EQ(t.log_messages(), (std::vector<std::string>{"loopback: rejected a request (bad state or code)",
                                                          "loopback: hand-off received \u2192 main"}));
}

TEST_F(Loopback, ValidRequestWithoutAMainWindowStillActivatesAndReloads) {
    t.platform.windows.erase("main");
    const auto [answer, step] = exchange(get("/?state=" + S + "&code=ab"));
    EXPECT_EQ(answer, ok_answer);
    EXPECT_EQ(step, ListenerStep::HandedOff);
    EXPECT_EQ(t.spawned_names(), std::vector<std::string>{"popover-reload"});
}

TEST_F(Loopback, WaitsThreeHundredSecondsThenReleasesThePort) {
    t.clock.advance(std::chrono::seconds(300));
    EXPECT_EQ(signin::loopback_listener_tick(t.app, listener), ListenerStep::Waiting);
    t.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(signin::loopback_listener_tick(t.app, listener), ListenerStep::TimedOut);
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"loopback: timed out waiting for the browser"});
    EXPECT_FALSE(listener.socket);
    Client late(port);
    EXPECT_FALSE(late.connected());
}

TEST_F(Loopback, RefusalsDoNotMoveTheTimeLimit) {
    t.clock.advance(std::chrono::seconds(299));
    EXPECT_EQ(exchange(get("/?code=ab")).first, refused_answer);
    t.clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(signin::loopback_listener_tick(t.app, listener), ListenerStep::TimedOut);
}

TEST_F(Loopback, SilentConnectionIsRefusedAfterItsDeadlineAndTheListenerGoesOn) {
    Client silent(port);
    ASSERT_TRUE(silent.connected());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(signin::loopback_listener_tick(t.app, listener), ListenerStep::Waiting);
    EXPECT_EQ(listener.waiting.size(), 1u);
    EXPECT_FALSE(silent.answered());

    // The real request is served while the silent one still waits.
    EXPECT_EQ(exchange(get("/?state=" + S + "&code=0a")).first, ok_answer);
}

TEST_F(Loopback, SilentConnectionCountsAsAnEmptyRequest) {
    Client silent(port);
    ASSERT_TRUE(silent.connected());
    EXPECT_EQ(signin::loopback_listener_tick(t.app, listener), ListenerStep::Waiting);
    t.clock.advance(signin::connection_deadline - std::chrono::milliseconds(1));
    EXPECT_EQ(signin::loopback_listener_tick(t.app, listener), ListenerStep::Waiting);
    EXPECT_FALSE(silent.answered());
    t.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(signin::loopback_listener_tick(t.app, listener), ListenerStep::Waiting);
    EXPECT_EQ(silent.answer(), refused_answer);
    EXPECT_TRUE(listener.waiting.empty());
    EXPECT_EQ(exchange(get("/?state=" + S + "&code=0a")).first, ok_answer);
}

TEST_F(Loopback, TooManySilentConnectionsPushOutTheOldest) {
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(silent.back()->connected());
        EXPECT_EQ(signin::loopback_listener_tick(t.app, listener), ListenerStep::Waiting);
    }
    EXPECT_EQ(listener.most_waiting, signin::max_waiting_connections);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(silent[i]->answer(), refused_answer) << i;
    for (int i = 8; i < 40; ++i) EXPECT_FALSE(silent[i]->answered()) << i;
    EXPECT_EQ(exchange(get("/?state=" + S + "&code=0a")).first, ok_answer);
}

TEST_F(Loopback, ABrowserThatHungUpDoesNotEndTheListener) {
    Client gone(port);
    gone.send_and_abort(get("/?code=1"));
    // The answer goes to a connection that was reset (without MSG_NOSIGNAL,
    // SIGPIPE would end the test here).
    for (int i = 0; i < 5; ++i) {
        (void)signin::loopback_listener_tick(t.app, listener);
        signin::wait_for_browser(listener, std::chrono::milliseconds(20));
    }
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"loopback: rejected a request (bad state or code)"});
    EXPECT_EQ(exchange(get("/?state=" + S + "&code=0a")).first, ok_answer);
}

TEST_F(Loopback, AcceptErrorEndsTheListener) {
    // A socket that does not listen (a browser's end) cannot accept.
    auto not_listening = net::connect_loopback(port);
    ASSERT_TRUE(not_listening) << not_listening.error();
    auto broken = signin::make_loopback_listener(t.app, std::move(*not_listening), state);
    EXPECT_EQ(signin::loopback_listener_tick(t.app, broken), ListenerStep::AcceptFailed);
    const auto messages = t.log_messages();
    ASSERT_EQ(messages.size(), 1u);
#if defined(_WIN32)
    EXPECT_TRUE(messages[0].starts_with("loopback: accept failed: ")) << messages[0];
#else
    EXPECT_EQ(messages[0], "loopback: accept failed: Invalid argument");
#endif
    EXPECT_FALSE(broken.socket);
}

TEST(LoopbackStart, BindsAPortWithAFreshLowercaseHexState) {
    fake::TestApp t;
    const auto first = signin::start_loopback_listener(t.app);
    const auto second = signin::start_loopback_listener(t.app);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->port, 0);
    EXPECT_NE(first->port, second->port);
    EXPECT_NE(first->state, second->state);
    for (const auto& hand_off : {*first, *second}) {
        EXPECT_EQ(hand_off.state.size(), 32u);
        EXPECT_TRUE(std::all_of(hand_off.state.begin(), hand_off.state.end(),
                                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
    }
    EXPECT_EQ(t.spawned_names(), (std::vector<std::string>{"loopback", "loopback"}));
    // The port is listening before the thread runs.
    Client early(first->port);
    EXPECT_TRUE(early.connected());
}

TEST(LoopbackStart, ThreadThatCannotStartLeavesNoListener) {
    fake::TestApp t;
    t.app.spawn = [](const std::string&, std::function<void()>) -> support::Status {
        return support::fail("no threads");
    };
    EXPECT_FALSE(signin::start_loopback_listener(t.app));
}

}  // namespace
}  // namespace kestrune
