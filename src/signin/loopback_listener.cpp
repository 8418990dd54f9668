#include "signin/loopback_listener.hpp"

#include <array>
#include <memory>
#include <vector>

#include "app/log.hpp"
#include "signin/complete_login.hpp"
#include "signin/loopback_request.hpp"
#include "support/random.hpp"

namespace kestrune::signin {

namespace {

void refuse(app::App& app, net::Socket connection) {
    net::answer_and_close(std::move(connection), loopback_answer(false));
    app::log_line(app, listener_rejected_line);
}

void end_listener(LoopbackListener& listener) {
    listener.waiting.clear();
    listener.socket.reset();
}

}  // namespace

LoopbackListener make_loopback_listener(app::App& app, net::Socket socket, std::string expected_state) {
    LoopbackListener listener;
    listener.socket = std::move(socket);
    listener.expected_state = std::move(expected_state);
    listener.deadline = app.clock.monotonic() + listener_waiting_limit;
    return listener;
}

ListenerStep loopback_listener_tick(app::App& app, LoopbackListener& listener) {
    const auto now = app.clock.monotonic();
    if (now > listener.deadline) {
        app::log_line(app, listener_timed_out_line);
        end_listener(listener);
        return ListenerStep::TimedOut;
    }

    // Take the connections that are waiting, at most a full set per pass so
    // that each one is read before it could be pushed out; when too many wait
    // for their request, the oldest is refused to make room.
    for (std::size_t taken = 0; taken < max_waiting_connections; ++taken) {
        auto accepted = net::accept_connection(listener.socket);
        if (!accepted) {
            app::log_line(app, listener_accept_failed_prefix + accepted.error());
            end_listener(listener);
            return ListenerStep::AcceptFailed;
        }
        auto& socket = *accepted;
        if (!socket) break;
        if (listener.waiting.size() >= max_waiting_connections) {
            refuse(app, std::move(listener.waiting.front().socket));
            listener.waiting.pop_front();
        }
        listener.waiting.push_back({std::move(*socket), now + connection_deadline});
        listener.most_waiting = std::max(listener.most_waiting, listener.waiting.size());
    }
    if (listener.waiting.empty()) return ListenerStep::Waiting;

    // Each connection gets one receive once its request arrived; one that sent
    // nothing in time is an empty request.
    std::vector<net::NativeSocket> fds;
    fds.reserve(listener.waiting.size());
    for (const auto& connection : listener.waiting) fds.push_back(connection.socket.fd());
    const auto ready = net::wait_readable(fds, std::chrono::milliseconds(0));
    std::deque<WaitingConnection> still_waiting;
    for (std::size_t i = 0; i < listener.waiting.size(); ++i) {
        auto& connection = listener.waiting[i];
        if (!ready[i] && now < connection.deadline) {
            still_waiting.push_back(std::move(connection));
            continue;
        }
        const std::string received = ready[i] ? net::receive_once(connection.socket, request_read_limit) : "";
        const auto request = parse_loopback_request(received);
        if (!is_valid_hand_off(request, listener.expected_state)) {
            refuse(app, std::move(connection.socket));
            continue;
        }
        // The browser gets its answer before anything else happens.
        net::Socket socket = std::move(connection.socket);
        net::answer_and_close(std::move(socket), loopback_answer(true));
        app::log_line(app, listener_handed_off_line);
        complete_login(app, request.code);
        end_listener(listener);
        return ListenerStep::HandedOff;
    }
    listener.waiting = std::move(still_waiting);
    return ListenerStep::Waiting;
}

void wait_for_browser(const LoopbackListener& listener, std::chrono::milliseconds pause) {
    std::vector<net::NativeSocket> fds{listener.socket.fd()};
    for (const auto& connection : listener.waiting) fds.push_back(connection.socket.fd());
    (void)net::wait_readable(fds, pause);
}

void loopback_listener(app::App& app, net::Socket socket, std::string expected_state) {
    auto listener = make_loopback_listener(app, std::move(socket), std::move(expected_state));
    while (loopback_listener_tick(app, listener) == ListenerStep::Waiting) wait_for_browser(listener, listener_pause);
}

std::optional<LoopbackHandOff> start_loopback_listener(app::App& app) {
    auto socket = net::bind_loopback_listener();
    if (!socket) return std::nullopt;
    const auto port = net::local_port(*socket);
    if (!port) return std::nullopt;
    if (!net::set_non_blocking(*socket)) return std::nullopt;
    std::array<std::uint8_t, 16> random{};
    if (!support::random_bytes(random)) return std::nullopt;

    LoopbackHandOff hand_off{*port, support::lower_hex(random)};
    // The thread owns the socket; should it never run, the socket closes with it.
    auto owned = std::make_shared<net::Socket>(std::move(*socket));
    const auto started = app.spawn(
        "loopback", [&app, owned, state = hand_off.state] { loopback_listener(app, std::move(*owned), state); });
    if (!started) return std::nullopt;
    return hand_off;
}

}  // namespace kestrune::signin
