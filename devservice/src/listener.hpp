// One HTTP server bound to one loopback address and port, run on its own thread.
#pragma once

#include <httplib.h>

#include <expected>
#include <memory>
#include <string>
#include <thread>

namespace kestrune::devservice {

struct Listener {
    std::string name;
    std::string host;
    int port = 0;
    std::string scheme = "http";
    std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>();
    std::thread thread;
};

// Binds the address (so connections are accepted from here on) and starts serving.
std::expected<void, std::string> start_listener(Listener& listener);

void stop_listener(Listener& listener);

}  // namespace kestrune::devservice
