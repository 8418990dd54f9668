// The application handle every subsystem function takes.
#pragma once

#include <string>
#include <vector>

#include "app/config.hpp"
#include "app/state.hpp"
#include "platform/platform.hpp"
#include "support/clock.hpp"

namespace kestrune::app {

struct App {
    platform::Platform& platform;
    const Config& config;
    AppState& state;
    support::Clock& clock;
    std::vector<std::string> args;  // this process's command line, program first
};

}  // namespace kestrune::app
