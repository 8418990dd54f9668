// Handlers of named events with a text payload (the shell's deep-link event):
// added from any thread, called by whoever emits, outside the lock.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kestrune::support {

class EventListeners {
public:
    using Handler = std::function<void(const std::string& payload)>;

    void listen(const std::string& event, Handler handler) {
        std::lock_guard lock(mutex_);
        handlers_[event].push_back(std::move(handler));
    }

    // Calls every handler of `event` on the calling thread, with the lock let go.
    void emit(const std::string& event, const std::string& payload) const {
        std::vector<Handler> handlers;
        {
            std::lock_guard lock(mutex_);
            if (const auto it = handlers_.find(event); it != handlers_.end()) handlers = it->second;
        }
        for (const auto& handler : handlers) handler(payload);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Handler>> handlers_;
};

}  // namespace kestrune::support
