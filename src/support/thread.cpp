#include "support/thread.hpp"

#include <system_error>
#include <thread>

namespace kestrune::support {

support::Status spawn_named(const std::string& name, std::function<void()> body) {
    try {
        std::thread([name, body = std::move(body)] {
            set_current_thread_name(name);
            body();
        }).detach();
        return {};
    } catch (const std::system_error& error) {
        return support::fail(error.what());
    }
}

}  // namespace kestrune::support
