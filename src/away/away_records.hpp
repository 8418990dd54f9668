// The away watch's plain records, held in the state record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrune::away {

// A time away with a timer running, from the moment the user came back until
// the question about it has been answered.
struct AwayQuestion {
    std::int64_t from_ms = 0;           // wall clock: when the time away began
    std::int64_t to_ms = 0;             // wall clock: when the user came back (moves on with later times away)
    std::int64_t timer_started_at = 0;  // the running timer's start, Unix seconds: which timer it was
    std::string timer_started_at_text;  // that start as the service gave it
    std::optional<std::string> project_name;
    bool asked = false;  // the dialog is up and the pages were told
    bool operator==(const AwayQuestion&) const = default;
};

}  // namespace kestrune::away
