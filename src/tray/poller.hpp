// The running-timer poller: reads the user's running timer from the API
// every 20 seconds (at once when asked) and writes it into the tray state.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/app.hpp"
#include "net/http_client.hpp"
#include "tray/tray_state.hpp"

namespace kestrune::tray {

inline constexpr std::chrono::seconds poll_interval{20};
inline constexpr std::chrono::seconds poll_timeout{8};
// From this many failures in a row the tray shows no running timer.
inline constexpr std::uint32_t poll_failure_threshold = 3;

inline constexpr const char* log_no_http_client = "tray: no http client (";
inline constexpr const char* log_poll_failing = "tray: poll failing (";
inline constexpr const char* log_poll_recovered = "tray: poll recovered after ";
inline constexpr const char* log_session_rejected = "tray: session rejected (401), dropped";

struct PollerState {
    std::uint32_t failures = 0;  // in a row; saturates
    std::chrono::steady_clock::time_point due{};
};

// What one poll found, as the tray state takes it.
struct PollResult {
    enum class Kind { failure, rejected, answered };
    Kind kind = Kind::failure;
    std::optional<RunningTimer> timer;  // answered: the running timer, if any
    bool failing = false;               // the failures in a row reached the threshold
};

// Writes a poll's result into the tray state when the session it was made for
// (its generation) is still the current one; false when it was stale and only
// `unreachable` and `poll_failed` (which say whether the service answers at
// all, whoever asked) changed. The check and the write are one step: call it under the state's lock.
bool apply_poll_result(TrayState& state, std::uint64_t generation, const PollResult& result);

// One step of the poller, on the monotonic clock of app.clock: polls when
// poll_now was set or the due time has come. True when a request was sent.
bool poll_tick(app::App& app, PollerState& state, net::HttpClient& client);

// Asks for a poll now (a new session, a stop): sets poll_now and wakes the poller.
void ask_for_poll(app::App& app);

// The user may just have changed the timer in a page (the timer window hid,
// a window of ours lost the focus): asks for a poll now, unless one was asked
// for that way less than early_poll_spacing ago.
inline constexpr std::chrono::seconds early_poll_spacing{5};
void ask_for_early_poll(app::App& app);

// Starts the poller thread: builds its client, then ticks whenever a poll is
// due or asked for, sleeping in between.
support::Status start_poller(app::App& app);

}  // namespace kestrune::tray
