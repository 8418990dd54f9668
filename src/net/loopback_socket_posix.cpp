#include "net/loopback_socket.hpp"
#include "support/text.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrune::net {

namespace {

std::string error_text(int error) { return support::errno_text(error); }

// accept(2): errors of a connection that was already lost are passed on by
// accept; they say nothing about the listener, so the next one is tried.
bool belongs_to_a_lost_connection(int error) {
    switch (error) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETDOWN:
        case ENETUNREACH:
        case EPERM:  // a firewall refused it
            return true;
        default: return false;
    }
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

NativeSocket Socket::release() {
    const NativeSocket fd = fd_;
    fd_ = no_socket;
    return fd;
}

void Socket::reset() {
    if (fd_ >= 0) (void)::close(fd_);
    fd_ = no_socket;
}

support::Result<Socket> bind_loopback_listener() {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return support::fail(error_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return support::fail(error_text(errno));
    if (::listen(socket.fd(), SOMAXCONN) != 0) return support::fail(error_text(errno));
    return socket;
}

support::Result<std::uint16_t> local_port(const Socket& socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return support::fail(error_text(errno));
    if (address.sin_family != AF_INET) return support::fail("not an IPv4 socket");
    return ntohs(address.sin_port);
}

support::Status set_non_blocking(const Socket& socket) {
    const int flags = ::fcntl(socket.fd(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK) != 0) return support::fail(error_text(errno));
    return {};
}

support::Result<std::optional<Socket>> accept_connection(const Socket& listener) {
    for (;;) {
        const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) return std::optional<Socket>(Socket(fd));
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) return std::optional<Socket>();
        if (belongs_to_a_lost_connection(error)) continue;
        return support::fail(error_text(error));
    }
}

std::string receive_once(const Socket& connection, std::size_t limit) {
    std::string buffer(limit, '\0');
    const ssize_t got = ::recv(connection.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return buffer;
}

void answer_and_close(Socket connection, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(connection.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    (void)::shutdown(connection.fd(), SHUT_WR);
    // Closing with unread input would reset the connection, and the browser
    // could drop the answer it has not shown yet.
    char sink[4096];
    for (int i = 0; i < 16 && ::recv(connection.fd(), sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {}
}

std::vector<bool> wait_readable(std::span<const NativeSocket> fds, std::chrono::milliseconds timeout) {
    std::vector<pollfd> polled;
    polled.reserve(fds.size());
    for (const int fd : fds) polled.push_back({fd, POLLIN, 0});
    std::vector<bool> ready(fds.size(), false);
    const int count = ::poll(polled.data(), polled.size(), static_cast<int>(timeout.count()));
    if (count <= 0) return ready;
    for (std::size_t i = 0; i < polled.size(); ++i) ready[i] = polled[i].revents != 0;
    return ready;
}

bool is_loopback_address(const std::string& host) {
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

support::Result<Socket> connect_loopback(std::uint16_t port) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return support::fail(error_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return support::fail(error_text(errno));
    if (auto made = set_non_blocking(socket); !made) return std::unexpected(made.error());
    return socket;
}

bool send_all(const Socket& connection, std::string_view bytes, std::chrono::milliseconds timeout) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(connection.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{connection.fd(), POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(timeout.count())) > 0) continue;
        }
        return false;
    }
    return true;
}

void close_with_reset(Socket connection) {
    (void)::shutdown(connection.fd(), SHUT_WR);
    linger abort{1, 0};
    (void)::setsockopt(connection.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

}  // namespace kestrune::net
