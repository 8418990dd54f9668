// Time away from the desk: the desktop says when input stopped and came back,
// when the screen locked and unlocked, when the computer went to sleep and
// woke up. Nothing watches, and nothing wakes, between a stop and the next start.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "support/result.hpp"

namespace kestrune::platform {

enum class AwaySignal {
    Idle,      // no input for the watch's idle time; `at` is the last input
    Active,    // input again after an Idle
    Locked,    // the screen locked
    Unlocked,  // the screen unlocked
    Sleeping,  // the computer is about to sleep
    Resumed,   // the computer woke up
};

struct AwayEvent {
    AwaySignal signal = AwaySignal::Idle;
    std::int64_t at_ms = 0;  // wall clock, milliseconds since the Unix epoch: when the state began
    bool operator==(const AwayEvent&) const = default;
};

using AwayHandler = std::function<void(const AwayEvent&)>;

class AwaySource {
public:
    virtual ~AwaySource() = default;
    // Starts watching, replacing any earlier watch: Idle once input has been
    // idle for `idle_after`, Active at the next input, and every lock, unlock,
    // sleep and wake. The handler is called from any thread and must not block.
    // Fails when the desktop offers no way at all to notice time away.
    virtual support::Status start_away_watch(std::chrono::milliseconds idle_after, AwayHandler handler) = 0;
    // Stops watching: no handler call after it returns, nothing left that wakes.
    virtual void stop_away_watch() = 0;
};

}  // namespace kestrune::platform
