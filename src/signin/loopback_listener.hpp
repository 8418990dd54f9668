// The loopback listener: waits up to five minutes for the browser to come
// back with the state and a one-time code, answers it, and completes the login.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "net/loopback_socket.hpp"

namespace kestrune::signin {

inline constexpr std::chrono::seconds listener_waiting_limit{300};
inline constexpr std::chrono::milliseconds listener_pause{120};
inline constexpr std::size_t request_read_limit = 4096;
// A connection that sends nothing within this time counts as an empty request.
inline constexpr std::chrono::milliseconds connection_deadline{2000};
// At most this many accepted connections wait for their request; the oldest goes first.
inline constexpr std::size_t max_waiting_connections = 32;

inline constexpr const char* listener_timed_out_line = "loopback: timed out waiting for the browser";
inline constexpr const char* listener_accept_failed_prefix = "loopback: accept failed: ";
inline constexpr const char* listener_handed_off_line = "loopback: hand-off received \u2192 main";
inline constexpr const char* listener_rejected_line = "loopback: rejected a request (bad state or code)";

struct WaitingConnection {
    net::Socket socket;
    std::chrono::steady_clock::time_point deadline;
};

struct LoopbackListener {
    net::Socket socket;  // bound, listening, non-blocking
    std::string expected_state;
    std::chrono::steady_clock::time_point deadline;
    std::deque<WaitingConnection> waiting;
    std::size_t most_waiting = 0;  // the most connections that waited at once
};

enum class ListenerStep { Waiting, HandedOff, TimedOut, AcceptFailed };

// A listener whose waiting limit starts now on the app's monotonic clock.
LoopbackListener make_loopback_listener(app::App& app, net::Socket socket, std::string expected_state);

// One pass: accepts what is waiting, answers the connections whose request
// arrived (or whose time ran out), and completes the login on a valid one.
// Anything but Waiting means the listener is done; its socket is then closed.
ListenerStep loopback_listener_tick(app::App& app, LoopbackListener& listener);

// Sleeps up to `pause`, less when a connection or a request arrives.
void wait_for_browser(const LoopbackListener& listener, std::chrono::milliseconds pause);

// The thread body: ticks until the listener is done.
void loopback_listener(app::App& app, net::Socket socket, std::string expected_state);

struct LoopbackHandOff {
    std::uint16_t port = 0;
    std::string state;  // 32 lowercase hexadecimal characters
};

// Opens a listener on 127.0.0.1 and starts its thread; nothing when it could not.
std::optional<LoopbackHandOff> start_loopback_listener(app::App& app);

}  // namespace kestrune::signin
