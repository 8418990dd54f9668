// The tray's once-a-second display: menu texts, title, tooltip and the
// animated icon follow the running timer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace kestrune::tray {

inline constexpr const char* timer_item_id = "timer";
inline constexpr const char* project_item_id = "timer-project";

struct DisplayLoopState {
    std::vector<platform::RgbaImage> frames;  // the animation frames that decoded, in order
    std::optional<platform::RgbaImage> idle;  // the idle image, if it decoded
    // The last texts set; empty until the first tick sets them.
    std::string timer_item;
    std::string project_item;
    std::string title;
    std::string tooltip;
    bool animating = false;
    std::size_t last_frame = 0;
};

// Decodes the four animation frames (keeping those that decode) and the idle image.
DisplayLoopState make_display_loop_state(app::App& app);

// One step of the display: sets what changed since the last step. True
// while a timer runs (its time and icon move on every second).
bool display_tick(app::App& app, DisplayLoopState& state);

// Starts the display thread: a tick every second while a timer runs; with
// none it sleeps until the tray state changes (display_doorbell), then
// ticks at once. It runs for as long as the process runs.
support::Status start_display_loop(app::App& app);

}  // namespace kestrune::tray
