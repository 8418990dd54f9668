#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "net/failure_words.hpp"
#include "net/http_client.hpp"
#include "net/loopback_socket.hpp"
#include "tray_test_support.hpp"

namespace kestrune::net {
namespace {

using namespace std::chrono_literals;
using P = TransportProblem;

TEST(NetFailureWords, TheClientsTextsAndTheProblemTheyName) {
    struct Case {
        const char* failure;  // as libcurl words it
        std::optional<P> problem;
    };
    const Case cases[] = {
        {"transfer closed with 54 bytes remaining to read", P::closed_early},
        {"transfer closed with outstanding read data remaining", P::closed_early},
        {"end of response with 12 bytes missing", P::closed_early},
        {"Empty reply from server", P::closed_early},
        {"Server returned nothing (no headers, no data)", P::closed_early},
        {"Recv failure: Connection reset by peer", P::closed_early},
        {"Send failure: Broken pipe", P::closed_early},
        {"OpenSSL SSL_read: error:0A000126:SSL routines::unexpected eof while reading, errno 0", P::closed_early},
        {"Operation timed out after 15001 milliseconds with 0 bytes received", P::timed_out},
        {"Connection timed out after 8001 milliseconds", P::timed_out},
        {"Timeout was reached", P::timed_out},
        {"Resolving timed out after 5000 milliseconds", P::name_not_found},
        {"Could not resolve host: api.kestrune.com", P::name_not_found},
        {"Couldn't resolve host name", P::name_not_found},
        {"Could not resolve proxy: proxy.example", P::name_not_found},
        {"Failed to connect to 127.0.0.1 port 9 after 0 ms: Connection refused", P::refused},
        {"Failed to connect to api.kestrune.com port 443 after 3 ms: No route to host", P::unreachable},
        {"Failed to connect to 10.0.0.1 port 443 after 1 ms: Network is unreachable", P::unreachable},
        {"Couldn't connect to server", P::unreachable},
        {"SSL certificate problem: self-signed certificate", P::secure_connection},
        {"SSL: no alternative certificate subject name matches target host name 'api.kestrune.com'",
         P::secure_connection},
        {"error:0A00010B:SSL routines::wrong version number", P::secure_connection},
        {"OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to api.kestrune.com:443 ", P::secure_connection},
        {"SSL peer certificate or SSH remote key was not OK", P::secure_connection},
        {"schannel: next InitializeSecurityContext failed: SEC_E_UNTRUSTED_ROOT", P::secure_connection},
        // Our own words, and failures that are no transport problem: as they are.
        {"response body over 1 MiB", std::nullopt},
        {"no proxy for the request (the desktop's proxy settings could not be read)", std::nullopt},
        {"the header Authorization cannot be sent", std::nullopt},
        {"the download stalled (under 1000 bytes a second for 30 seconds)", std::nullopt},
        {"the package's signature is not valid base64", std::nullopt},
        {"Protocol \"ftp\" not supported or disabled in libcurl", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transport_problem(c.failure), c.problem) << c.failure;
        if (!c.problem) {
            EXPECT_EQ(failure_words(c.failure, "the service"), c.failure);
        }
    }
}

TEST(NetFailureWords, EachProblemInTheUsersWords) {
    struct Case {
        P problem;
        const char* service;  // said of "the service"
        const char* server;   // said of "the update server"
    };
    const Case cases[] = {
        {P::closed_early, "the connection was closed before the answer was complete",
         "the connection was closed before the answer was complete"},
        {P::timed_out, "the service took too long to answer", "the update server took too long to answer"},
        {P::name_not_found, "the address of the service could not be found",
         "the address of the update server could not be found"},
        {P::refused, "the service refused the connection", "the update server refused the connection"},
        {P::unreachable, "the service could not be reached", "the update server could not be reached"},
        {P::secure_connection, "the secure connection to the service could not be set up",
         "the secure connection to the update server could not be set up"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(problem_words(c.problem, "the service"), c.service);
        EXPECT_EQ(problem_words(c.problem, "the update server"), c.server);
    }
    EXPECT_EQ(failure_words("transfer closed with 54 bytes remaining to read", "the service"),
              "the connection was closed before the answer was complete");
}

std::unique_ptr<HttpClient> client(std::chrono::milliseconds timeout) {
    ClientOptions options;
    options.timeout = timeout;
    auto made = make_http_client(options);
    if (!made) throw std::runtime_error(made.error());
    return std::move(*made);
}

// A server that takes one request and answers it with `answer`, then closes.
class OneAnswer {
public:
    explicit OneAnswer(std::string answer) : answer_(std::move(answer)) {
        auto bound = bind_loopback_listener();
        if (!bound) throw std::runtime_error(bound.error());
        listener_ = std::move(*bound);
        port_ = *local_port(listener_);
        (void)set_non_blocking(listener_);
        thread_ = std::thread([this] { serve(); });
    }
    ~OneAnswer() { thread_.join(); }
    OneAnswer(const OneAnswer&) = delete;
    OneAnswer& operator=(const OneAnswer&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1/time-entries/timer/stop"; }

private:
    void serve() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::optional<Socket> connection;
        while (!connection && std::chrono::steady_clock::now() < deadline) {
            const NativeSocket fds[] = {listener_.fd()};
            (void)wait_readable(fds, 100ms);
            auto accepted = accept_connection(listener_);
            if (accepted && accepted->has_value()) connection = std::move(accepted->value());
        }
        if (!connection) return;
        // The whole request head, then the answer.
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            const NativeSocket fds[] = {connection->fd()};
            (void)wait_readable(fds, 100ms);
            request += receive_once(*connection, 65536);
        }
        answer_and_close(std::move(*connection), answer_);
    }

    std::string answer_;
    Socket listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The real client meets each problem: what it says of it is what the words are chosen by.
TEST(NetFailureWords, TheClientsOwnFailuresAreRecognised) {
    std::string dead;
    {
        test::ApiServer gone;
        dead = gone.base();
    }
    const auto refused = client(5s)->get(dead + "/time-entries/timer/running", {});
    ASSERT_FALSE(refused);
    // Refused, or as this libcurl says it, not connected ("Couldn't connect to server").
    const auto problem = transport_problem(refused.error());
    EXPECT_TRUE(problem == P::refused || problem == P::unreachable) << refused.error();

    {
        OneAnswer cut(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n"
            R"({"timer_started_at":"2024-05-01T09:30:00Z"})");
        const auto answer = client(5s)->get(cut.url(), {});
        ASSERT_FALSE(answer);
        EXPECT_EQ(transport_problem(answer.error()), P::closed_early) << answer.error();
    }
    {
        OneAnswer nothing("");
        const auto answer = client(5s)->get(nothing.url(), {});
        ASSERT_FALSE(answer);
        EXPECT_EQ(transport_problem(answer.error()), P::closed_early) << answer.error();
    }

    test::ApiServer server;
#if !defined(_WIN32)
    // (Under wine the system's TLS waits out the time-out on a plain answer instead.)
    {
        // A server that speaks plain HTTP where TLS was expected.
        std::string https = server.base();
        https.replace(0, 4, "https");
        const auto answer = client(5s)->get(https + "/time-entries/timer/running", {});
        ASSERT_FALSE(answer);
        EXPECT_EQ(transport_problem(answer.error()), P::secure_connection) << answer.error();
    }
#endif
    server.hold();
    const auto late = client(300ms)->get(server.base() + "/time-entries/timer/running", {});
    server.release();
    ASSERT_FALSE(late);
    EXPECT_EQ(transport_problem(late.error()), P::timed_out) << late.error();
}

}  // namespace
}  // namespace kestrune::net
