// The process-wide records every subsystem shares. Each piece has its own
// mutex or atomic, held only to copy or replace its value.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/types.hpp"
#include "tray/tray_state.hpp"

namespace kestrune::app {

template <typename T>
class Guarded {
public:
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Runs fn on the value under the lock; fn must not call out.
    template <typename Fn>
    auto with(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

struct AppState {
    Guarded<tray::TrayState> tray_state;
    Guarded<std::optional<platform::Rect>> last_tray_rect;
    std::atomic<bool> stop_in_flight{false};
    std::atomic<bool> poll_now{false};
    std::atomic<bool> popover_placed{false};
    // Wall-clock milliseconds of the last hand-off of sign-in to the browser (0: none yet).
    std::atomic<std::uint64_t> last_bounce_ms{0};
    // The last failure of registering the global shortcut, reported to pages.
    Guarded<std::optional<std::string>> shortcut_error;
};

}  // namespace kestrune::app
