// The loopback listener under a flood of junk connections while a hand-off
// waits: the real request still gets through, and the listener's descriptors
// and waiting connections stay bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <thread>

#include "fake/test_app.hpp"
#include "signin/loopback_listener.hpp"
#include "signin/loopback_request.hpp"

namespace kestrune {
namespace {

constexpr const char* state = "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a";

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

void send_text(int fd, const std::string& text) { (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

TEST(LoopbackJunk, TenThousandJunkConnectionsThenTheRealRequest) {
    fake::TestApp t;
    t.add_config_windows();
    support::SystemClock clock;  // real per-connection deadlines
    app::App real{t.platform, t.config, t.state, clock, {"kestrune"}};

    auto socket = net::bind_loopback_listener();
    ASSERT_TRUE(socket);
    const auto port = *net::local_port(*socket);
    ASSERT_TRUE(net::set_non_blocking(*socket));
    const std::size_t baseline = open_descriptors();

    std::thread listener_thread(
        [&real, socket = std::move(*socket)]() mutable { signin::loopback_listener(real, std::move(socket), state); });

    // At most 16 connections of ours open at once, the oldest closed first.
    std::deque<int> open;
    std::size_t most_descriptors = 0;
    for (int i = 0; i < 10'000; ++i) {
        const int fd = connect_to(port);
        ASSERT_GE(fd, 0) << "connection " << i << " was not accepted";
        switch (i % 5) {
            case 0: break;  // silent
            case 1: send_text(fd, std::string("\x00\xff\r\n junk \x80\x81", 12)); break;
            case 2: send_text(fd, "GET /?state=" + std::string(32, 'b') + "&code=abc HTTP/1.1\r\n\r\n"); break;
            case 3: send_text(fd, "GET /?state=" + std::string(state) + "&code=xyz HTTP/1.1\r\n\r\n"); break;
            case 4: send_text(fd, "GET /?state=" + std::string(state)); break;  // cut short: no code
        }
        open.push_back(fd);
        if (open.size() > 16) {
            ::close(open.front());
            open.pop_front();
        }
        if (i % 500 == 0) most_descriptors = std::max(most_descriptors, open_descriptors());
    }

    // The real browser, while junk connections are still open.
    const int browser = connect_to(port);
    ASSERT_GE(browser, 0);
    send_text(browser, "GET /?state=" + std::string(state) + "&code=0a1B2c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string answer;
    char buffer[1024];
    for (ssize_t got; (got = ::recv(browser, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
    ::close(browser);
    listener_thread.join();
    for (const int fd : open) ::close(fd);

    EXPECT_EQ(answer, signin::loopback_answer(true));
    EXPECT_EQ(t.platform.windows.at("main").url, "http://localhost:3000/auth/callback?code=0a1B2c");
    // Ours (16 + the listener's own) plus the listener's at most 32 waiting, with room for the test runner's.
    EXPECT_LE(most_descriptors, baseline + 16 + signin::max_waiting_connections + 8);
    // Everything the listener opened is closed again (its own socket included).
    EXPECT_EQ(open_descriptors(), baseline - 1);
}

}  // namespace
}  // namespace kestrune
