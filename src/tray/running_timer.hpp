// Reading the running timer out of the API's answer.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "tray/tray_state.hpp"

namespace kestrune::tray {

// The running timer the answer describes, or nothing when its
// "timer_started_at" is missing or not an RFC 3339 date-time.
std::optional<RunningTimer> parse_running_timer(const nlohmann::json& body);

// Seconds already recorded, from the answer's "hours" value (a number or a
// decimal text): truncated, saturated at the 64-bit limits, below 1 read as 0.
std::int64_t base_seconds_from_hours(const nlohmann::json& hours);

}  // namespace kestrune::tray
