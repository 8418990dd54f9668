// What the tray shows for a running timer, or for none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tray/tray_state.hpp"

namespace kestrune::tray {

inline constexpr const char* idle_timer_item_text = "Start timer…";
inline constexpr const char* idle_project_item_text = "No timer running";
inline constexpr const char* idle_title = "--:--";
inline constexpr const char* idle_tooltip = "Kestrune";
inline constexpr const char* unreachable_tooltip = "Kestrune — can’t reach the service";
inline constexpr const char* untitled_project = "Untitled project";

struct DisplayTexts {
    std::string timer_item;
    std::string project_item;
    std::string title;
    std::string tooltip;
    bool operator==(const DisplayTexts&) const = default;
};

// Whole seconds as hours without leading zeros, ":" and two-digit minutes
// ("0:00", "0:59", "25:01"); a negative count reads as 0.
std::string format_elapsed(std::int64_t seconds);

// Seconds the timer has run, including those recorded before this run, at the
// wall-clock time `wall_millis` (a clock before 1970 counts as the start);
// never negative, saturated instead of overflowing.
std::int64_t elapsed_seconds(const RunningTimer& timer, std::int64_t wall_millis);

// The texts for the running timer (or none); while the service cannot be
// reached the tooltip says so instead.
DisplayTexts display_texts(const std::optional<RunningTimer>& running, std::int64_t wall_millis,
                           bool unreachable = false);

}  // namespace kestrune::tray
