#include "support/thread.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace kestrune::support {

void set_current_thread_name(const std::string& name) {
    (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string current_thread_name() {
    char buffer[32] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0 || buffer[0] == '\0') return "unnamed";
    return buffer;
}

platform::Status spawn_named(const std::string& name, std::function<void()> body) {
    try {
        std::thread([name, body = std::move(body)] {
            set_current_thread_name(name);
            body();
        }).detach();
        return {};
    } catch (const std::system_error& error) {
        return platform::fail(error.what());
    }
}

}  // namespace kestrune::support
