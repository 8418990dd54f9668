#include "listener.hpp"

#include <pthread.h>
#include <sys/socket.h>

namespace kestrune::devservice {

std::expected<void, std::string> start_listener(Listener& listener) {
    // SO_REUSEADDR only: restarting right after a stop works, while a second
    // dev service on the same port fails instead of sharing it (the library's
    // default, SO_REUSEPORT, would let both listen and split the requests).
    listener.server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (!listener.server->bind_to_port(listener.host, listener.port)) {
        return std::unexpected("cannot listen on " + listener.host + ":" + std::to_string(listener.port) +
                               " (is another dev service or program using the port?)");
    }
    listener.thread = std::thread([&listener] {
        pthread_setname_np(pthread_self(), listener.name.substr(0, 15).c_str());
        listener.server->listen_after_bind();
    });
    return {};
}

void stop_listener(Listener& listener) {
    listener.server->stop();
    if (listener.thread.joinable()) listener.thread.join();
}

}  // namespace kestrune::devservice
