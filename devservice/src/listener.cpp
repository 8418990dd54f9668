#include "listener.hpp"

#include <pthread.h>

namespace kestrune::devservice {

std::expected<void, std::string> start_listener(Listener& listener) {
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
