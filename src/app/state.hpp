// The process-wide records every subsystem shares. Each piece has its own
// mutex or atomic, held only to copy or replace its value.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "platform/types.hpp"
#include "tray/tray_state.hpp"
#include "update/update_records.hpp"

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
    // The last failure of registering the global shortcut, reported to pages.
    Guarded<std::optional<std::string>> shortcut_error;

    // Updates: one check at a time, the version the latest check found, the
    // version put off with "Later", and the page checks' memo.
    std::atomic<bool> check_in_progress{false};
    Guarded<std::optional<std::string>> available_update;
    Guarded<std::optional<update::LaterChoice>> later_choice;
    Guarded<std::optional<update::PageCheckMemo>> page_check_memo;
};

}  // namespace kestrune::app
