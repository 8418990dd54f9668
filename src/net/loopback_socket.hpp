// TCP sockets on the loopback address: the listener a browser hands the
// sign-in back to, and the connections it accepts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace kestrune::net {

// The system's socket handle: a descriptor, or on Windows a SOCKET.
#if defined(_WIN32)
using NativeSocket = std::uintptr_t;
inline constexpr NativeSocket no_socket = ~NativeSocket{0};
#else
using NativeSocket = int;
inline constexpr NativeSocket no_socket = -1;
#endif

// Owns one socket and closes it when it goes. Per OS: loopback_socket_posix.cpp
// and loopback_socket_windows.cpp.
class Socket {
public:
    Socket() = default;
    explicit Socket(NativeSocket fd) : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    NativeSocket fd() const { return fd_; }
    explicit operator bool() const { return fd_ != no_socket; }
    NativeSocket release();
    void reset();

private:
    NativeSocket fd_ = no_socket;
};

// A TCP listener bound to 127.0.0.1 on a port the system picks.
support::Result<Socket> bind_loopback_listener();

// The port a listener is bound to.
support::Result<std::uint16_t> local_port(const Socket& socket);

support::Status set_non_blocking(const Socket& socket);

// One waiting connection (non-blocking itself), or nullopt when none is waiting.
// Errors that belong to a connection that has already gone count as nothing waiting.
support::Result<std::optional<Socket>> accept_connection(const Socket& listener);

// One receive of at most `limit` bytes, without waiting; a failure reads as nothing.
std::string receive_once(const Socket& connection, std::size_t limit);

// Sends the bytes (never raising SIGPIPE), says it will send no more, takes
// what the peer already sent so that the close does not reset the connection,
// and closes. Failures are ignored.
void answer_and_close(Socket connection, std::string_view bytes);

// Waits up to `timeout` until one of the sockets has something to read (or a
// connection to accept); which ones are ready, in order.
std::vector<bool> wait_readable(std::span<const NativeSocket> fds, std::chrono::milliseconds timeout);

// True when host is an IPv4 address in 127.0.0.0/8 or the IPv6 address ::1.
bool is_loopback_address(const std::string& host);

// The other end, as a browser holds it (the tests' client): a connection to
// 127.0.0.1 on port (non-blocking once connected).
support::Result<Socket> connect_loopback(std::uint16_t port);

// Sends all the bytes, waiting up to `timeout` while the peer is not reading;
// false when not all of them went.
bool send_all(const Socket& connection, std::string_view bytes, std::chrono::milliseconds timeout);

// Says it will send no more and closes at once with a reset (no lingering).
void close_with_reset(Socket connection);

}  // namespace kestrune::net
