// The update records shared by the update flows; plain values, kept in AppState.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kestrune::update {

// The version of an update the user answered with anything but "Install now", and when.
struct LaterChoice {
    std::string version;
    std::int64_t answered_wall_ms = 0;
};

// A page check's answer as the page sees it: success with the version found
// (or none), or a failure text.
struct PageCheckAnswer {
    bool ok = true;
    std::optional<std::string> version;  // when ok
    std::string failure;                 // when not ok
};

// The last real page check: when it finished (monotonic) and what it answered.
struct PageCheckMemo {
    std::chrono::steady_clock::time_point finished;
    PageCheckAnswer answer;
};

}  // namespace kestrune::update
