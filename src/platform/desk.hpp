// One reading of whether the user is at the desk: how long input has been
// idle and whether the screen is locked, from the sources the away watch
// listens to. Nothing is kept watching after it.
#pragma once

#include <chrono>

#include "support/result.hpp"

namespace kestrune::platform {

struct DeskReading {
    std::chrono::milliseconds idle{0};  // no input for this long
    bool locked = false;
    bool operator==(const DeskReading&) const = default;
};

class Desk {
public:
    virtual ~Desk() = default;
    // Blocking; callable from worker threads only. Fails when neither the idle
    // time nor the lock state can be read here.
    virtual support::Result<DeskReading> read_desk() = 0;
};

}  // namespace kestrune::platform
