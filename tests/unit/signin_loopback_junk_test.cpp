// The loopback listener under a flood of junk connections while a hand-off
// waits: the real request still gets through, and the listener's descriptors
// and waiting connections stay bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "fake/test_app.hpp"
#include "net/loopback_socket.hpp"
#include "signin/loopback_listener.hpp"
#include "signin/loopback_request.hpp"

namespace kestrune {
namespace {

constexpr const char* state = "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a";

// The process's open descriptors, where the system lists them (not on Windows:
// there the bounds below go unchecked).
bool descriptors_listed() {
#if defined(_WIN32)
    return false;  // (under wine, /proc/self/fd is the emulator's own)
#else
    return std::filesystem::is_directory("/proc/self/fd");
#endif
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    if (!descriptors_listed()) return 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// A browser's connection, on the program's own socket code; empty when refused.
net::Socket connect_to(std::uint16_t port) {
    auto connected = net::connect_loopback(port);
    return connected ? std::move(*connected) : net::Socket();
}

void send_text(const net::Socket& connection, const std::string& text) {
    (void)net::send_all(connection, text, std::chrono::seconds(10));
}

// Everything until the peer closes the connection (at most 10 s of silence).
std::string receive_all(const net::Socket& connection) {
    std::string all;
    const net::NativeSocket fd = connection.fd();
    while (net::wait_readable(std::span(&fd, 1), std::chrono::seconds(10))[0]) {
        const std::string got = net::receive_once(connection, 1024);
        if (got.empty()) break;
        all += got;
    }
    return all;
}

TEST(LoopbackJunk, TenThousandJunkConnectionsThenTheRealRequest) {
    fake::TestApp t;
    t.add_config_windows();
    support::SystemClock clock;  // real per-connection deadlines
    app::App real{t.platform, t.config, t.state, clock, {"kestrune"}};
    // What the sign-in starts is recorded, not run: the timer window's
    // reload sleeps 2.5 s and would then use `real` after the test is gone.
    real.spawn = t.app.spawn;

    auto socket = net::bind_loopback_listener();
    ASSERT_TRUE(socket);
    const auto port = *net::local_port(*socket);
    ASSERT_TRUE(net::set_non_blocking(*socket));
    const std::size_t baseline = open_descriptors();

    std::thread listener_thread(
        [&real, socket = std::move(*socket)]() mutable { signin::loopback_listener(real, std::move(socket), state); });

    // At most 16 connections of ours open at once, the oldest closed first.
    std::deque<net::Socket> open;
    std::size_t most_descriptors = 0;
    for (int i = 0; i < 10'000; ++i) {
        net::Socket fd = connect_to(port);
        ASSERT_TRUE(fd) << "connection " << i << " was not accepted";
        switch (i % 5) {
            case 0: break;  // silent
            case 1: send_text(fd, std::string("\x00\xff\r\n junk \x80\x81", 12)); break;
            case 2: send_text(fd, "GET /?state=" + std::string(32, 'b') + "&code=abc HTTP/1.1\r\n\r\n"); break;
            case 3: send_text(fd, "GET /?state=" + std::string(state) + "&code=xyz HTTP/1.1\r\n\r\n"); break;
            case 4: send_text(fd, "GET /?state=" + std::string(state)); break;  // cut short: no code
        }
        open.push_back(std::move(fd));
        if (open.size() > 16) open.pop_front();
        if (i % 500 == 0) most_descriptors = std::max(most_descriptors, open_descriptors());
    }

    // The real browser, while junk connections are still open.
    net::Socket browser = connect_to(port);
    ASSERT_TRUE(browser);
    send_text(browser, "GET /?state=" + std::string(state) + "&code=0a1B2c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string answer = receive_all(browser);
    browser.reset();
    listener_thread.join();
    open.clear();

    EXPECT_EQ(answer, signin::loopback_answer(true));
    EXPECT_EQ(t.platform.windows.at("main").url, "http://localhost:3000/auth/callback?code=0a1B2c");
    EXPECT_EQ(t.spawned_names(), std::vector<std::string>{"popover-reload"});
    if (!descriptors_listed()) std::cout << "note: this system lists no open descriptors; their bounds are unchecked\n";
    // Ours (16 + the listener's own) plus the listener's at most 32 waiting, with room for the test runner's.
    EXPECT_LE(most_descriptors, baseline + 16 + signin::max_waiting_connections + 8);
    // Everything the listener opened is closed again (its own socket included).
    if (descriptors_listed()) {
        EXPECT_EQ(open_descriptors(), baseline - 1);
    }
}

}  // namespace
}  // namespace kestrune
