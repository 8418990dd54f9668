#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "net/loopback_socket.hpp"
#include "support/utf16_windows.hpp"

namespace kestrune::net {

namespace {

SOCKET native(const Socket& socket) { return static_cast<SOCKET>(socket.fd()); }

std::string error_text(int error) { return support::windows_error_text(static_cast<unsigned long>(error)); }

// Winsock is started once for the process and never stopped (as a process's
// sockets live until it exits).
bool winsock_started() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

// accept: errors of a connection that was already lost say nothing about the
// listener, so the next one is tried.
bool belongs_to_a_lost_connection(int error) {
    switch (error) {
        case WSAEINTR:
        case WSAECONNABORTED:
        case WSAECONNRESET:
        case WSAENETDOWN:
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
        case WSAEHOSTDOWN:
        case WSAEACCES:  // a firewall refused it
            return true;
        default: return false;
    }
}

// A TCP socket that child processes do not inherit.
Socket new_socket() {
    if (!winsock_started()) return Socket();
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    return s == INVALID_SOCKET ? Socket() : Socket(static_cast<NativeSocket>(s));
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
    if (fd_ != no_socket) (void)::closesocket(static_cast<SOCKET>(fd_));
    fd_ = no_socket;
}

support::Result<Socket> bind_loopback_listener() {
    Socket socket = new_socket();
    if (!socket) return support::fail(error_text(::WSAGetLastError()));
    // Nobody else may bind the same port while the listener holds it.
    BOOL exclusive = TRUE;
    (void)::setsockopt(native(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                       sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(native(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return support::fail(error_text(::WSAGetLastError()));
    if (::listen(native(socket), SOMAXCONN) != 0) return support::fail(error_text(::WSAGetLastError()));
    return socket;
}

support::Result<std::uint16_t> local_port(const Socket& socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(native(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return support::fail(error_text(::WSAGetLastError()));
    if (address.sin_family != AF_INET) return support::fail("not an IPv4 socket");
    return ntohs(address.sin_port);
}

support::Status set_non_blocking(const Socket& socket) {
    u_long on = 1;
    if (::ioctlsocket(native(socket), FIONBIO, &on) != 0) return support::fail(error_text(::WSAGetLastError()));
    return {};
}

support::Result<std::optional<Socket>> accept_connection(const Socket& listener) {
    for (;;) {
        const SOCKET s = ::accept(native(listener), nullptr, nullptr);
        if (s != INVALID_SOCKET) {
            Socket connection(static_cast<NativeSocket>(s));
            (void)::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
            if (auto made = set_non_blocking(connection); !made) continue;
            return std::optional<Socket>(std::move(connection));
        }
        const int error = ::WSAGetLastError();
        if (error == WSAEWOULDBLOCK) return std::optional<Socket>();
        if (belongs_to_a_lost_connection(error)) continue;
        return support::fail(error_text(error));
    }
}

std::string receive_once(const Socket& connection, std::size_t limit) {
    // The connection is non-blocking (accept_connection, connect_loopback).
    std::string buffer(limit, '\0');
    const int got = ::recv(native(connection), buffer.data(), static_cast<int>(buffer.size()), 0);
    buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return buffer;
}

void answer_and_close(Socket connection, std::string_view bytes) {
    // Windows raises no signal for a closed peer.
    while (!bytes.empty()) {
        const int sent = ::send(native(connection), bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent <= 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    (void)::shutdown(native(connection), SD_SEND);
    // Closing with unread input would reset the connection, and the browser
    // could drop the answer it has not shown yet.
    char sink[4096];
    for (int i = 0; i < 16 && ::recv(native(connection), sink, sizeof sink, 0) > 0; ++i) {}
}

std::vector<bool> wait_readable(std::span<const NativeSocket> fds, std::chrono::milliseconds timeout) {
    std::vector<WSAPOLLFD> polled;
    polled.reserve(fds.size());
    for (const NativeSocket fd : fds) polled.push_back({static_cast<SOCKET>(fd), POLLRDNORM, 0});
    std::vector<bool> ready(fds.size(), false);
    if (polled.empty()) {
        ::Sleep(static_cast<DWORD>(timeout.count()));
        return ready;
    }
    const int count = ::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), static_cast<INT>(timeout.count()));
    if (count <= 0) return ready;
    for (std::size_t i = 0; i < polled.size(); ++i) ready[i] = polled[i].revents != 0;
    return ready;
}

bool is_loopback_address(const std::string& host) {
    if (!winsock_started()) return false;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

support::Result<Socket> connect_loopback(std::uint16_t port) {
    Socket socket = new_socket();
    if (!socket) return support::fail(error_text(::WSAGetLastError()));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(native(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return support::fail(error_text(::WSAGetLastError()));
    if (auto made = set_non_blocking(socket); !made) return std::unexpected(made.error());
    return socket;
}

bool send_all(const Socket& connection, std::string_view bytes, std::chrono::milliseconds timeout) {
    while (!bytes.empty()) {
        const int sent = ::send(native(connection), bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
            WSAPOLLFD p{native(connection), POLLWRNORM, 0};
            if (::WSAPoll(&p, 1, static_cast<INT>(timeout.count())) > 0) continue;
        }
        return false;
    }
    return true;
}

void close_with_reset(Socket connection) {
    (void)::shutdown(native(connection), SD_SEND);
    linger abort{1, 0};
    (void)::setsockopt(native(connection), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
}

}  // namespace kestrune::net
