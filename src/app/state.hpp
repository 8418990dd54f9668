// The process-wide records every subsystem shares. Each piece has its own
// mutex or atomic, held only to copy or replace its value.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/away.hpp"
#include "platform/geometry.hpp"
#include "support/doorbell.hpp"
#include "support/executor.hpp"
#include "support/result.hpp"
// The ground holds the subsystems' plain records (structs of values, no code):
// the state record keeps one of each behind its own lock.
#include "away/away_records.hpp"
#include "bridge/page_retry_records.hpp"
#include "reminders/reminder_records.hpp"
#include "signin/watch_records.hpp"
#include "tray/tray_state.hpp"
#include "update/update_records.hpp"

namespace kestrune::app {

template <typename T>
class Guarded {
public:
    T get() const {
        const AfterRelease after{*this};
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        const AfterRelease after{*this};
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Runs fn on the value under the lock; fn must not call out.
    template <typename Fn>
    auto with(Fn&& fn) {
        const AfterRelease after{*this};
        std::lock_guard lock(mutex_);
        return fn(value_);
    }

    // For tests: runs on the releasing thread after every release of the lock,
    // so that a test can act between two steps that each take it (the hook may
    // take it again). Set it before other threads use the value.
    void set_after_release(std::function<void()> hook) { after_release_ = std::move(hook); }

private:
    // Declared before the lock, so it runs the hook once the lock is released.
    struct AfterRelease {
        const Guarded& guarded;
        ~AfterRelease() {
            if (guarded.after_release_) guarded.after_release_();
        }
    };

    mutable std::mutex mutex_;
    T value_{};
    std::function<void()> after_release_;
};

inline constexpr std::size_t task_workers = 2;
inline constexpr std::size_t task_queue_capacity = 16;

struct AppState {
    Guarded<tray::TrayState> tray_state;
    // Wakes the tray display, which sleeps while no timer runs; rung after every change of tray_state.
    support::Doorbell display_doorbell;
    Guarded<std::optional<platform::Rect>> last_tray_rect;
    std::atomic<bool> stop_in_flight{false};
    std::atomic<bool> poll_now{false};
    // Wakes the poller, which otherwise sleeps until its next poll is due; rung after poll_now is set.
    support::Doorbell poller_doorbell;
    // When the last early poll for something the user did was asked for
    // (monotonic milliseconds; none yet: the lowest value).
    std::atomic<std::int64_t> last_early_poll_ms{std::numeric_limits<std::int64_t>::min()};
    // Raised by the poller after every request it sent, answered or not, and
    // rung then (nobody waits on it but a question about time away).
    std::atomic<std::uint64_t> poll_answers{0};
    support::Doorbell poll_answer_doorbell;
    // Time away: what the away source reported and the away watch has not
    // taken yet; the watch's bell, rung with every report, whenever the tray
    // state's running timer changes and when the away preferences change
    // (away_prefs_changes counts those); the one question open.
    Guarded<std::vector<platform::AwayEvent>> away_events;
    support::Doorbell away_doorbell;
    std::atomic<std::uint64_t> away_prefs_changes{0};
    Guarded<std::optional<away::AwayQuestion>> away_question;
    // Reminders: the bell of their thread, rung whenever the session or the
    // tray state's running timer changes, when their settings change
    // (reminder_prefs_changes counts those) and when an action was chosen on
    // a notification (waiting in reminder_actions).
    support::Doorbell reminder_doorbell;
    std::atomic<std::uint64_t> reminder_prefs_changes{0};
    Guarded<std::vector<reminders::ChosenAction>> reminder_actions;
    std::atomic<bool> popover_placed{false};
    // The windows whose page could not load, and the bell that wakes the
    // thread that tries them again (rung after every change of page_retries).
    Guarded<bridge::PageRetries> page_retries;
    support::Doorbell page_retry_doorbell;
    // Set when the close button first found no tray showing the icon (logged once).
    std::atomic<bool> no_tray_host_logged{false};
    // The global shortcut registered now (normalised text), and the failure of
    // the registration tried at start, reported to pages. Never held together.
    Guarded<std::optional<std::string>> active_shortcut;
    Guarded<std::optional<std::string>> last_shortcut_error;
    // Wall-clock milliseconds of the last hand-off of sign-in to the browser (0: none yet).
    std::atomic<std::uint64_t> last_bounce_ms{0};
    // The windows the sign-in watch sent home, until that page's load ended.
    Guarded<signin::SentHomeWindows> sent_home;
    // Updates: one check at a time, the version the latest check found, the
    // version put off with "Later", and the page checks' memo.
    std::atomic<bool> check_in_progress{false};
    Guarded<std::optional<std::string>> available_update;
    Guarded<std::optional<update::LaterChoice>> later_choice;
    Guarded<std::optional<update::PageCheckMemo>> page_check_memo;
    // Where asynchronous work runs (the update commands pages call): two
    // workers, started on first use, and at most 16 tasks waiting. Last, so
    // that its workers are joined before the records above go.
    support::Executor tasks{"task", task_workers, task_queue_capacity};
};

}  // namespace kestrune::app
