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

// Owns one socket descriptor and closes it when it goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset();

private:
    int fd_ = -1;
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
std::vector<bool> wait_readable(std::span<const int> fds, std::chrono::milliseconds timeout);

}  // namespace kestrune::net
