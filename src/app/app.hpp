// The application handle every subsystem function takes.
#pragma once

#include <string>
#include <vector>

#include "app/config.hpp"
#include "app/state.hpp"
#include "platform/platform.hpp"
#include "support/clock.hpp"
#include "support/thread.hpp"

namespace kestrune::app {

struct App {
    platform::Platform& platform;
    const Config& config;
    AppState& state;
    support::Clock& clock;
    std::vector<std::string> args;  // this process's command line, program first
    // Starts a named background thread; tests replace it to drive loops by hand.
    support::Spawner spawn = support::spawn_named;
};

}  // namespace kestrune::app
