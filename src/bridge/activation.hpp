// Bringing the main window to the front, and reloading the timer window.
#pragma once

#include <optional>
#include <vector>

#include "app/app.hpp"

namespace kestrune::bridge {

inline constexpr const char* refresh_call = "window.__kestruneRefresh && window.__kestruneRefresh()";

struct Placement {
    platform::PhysicalSize size;
    platform::PhysicalPosition position;
    bool operator==(const Placement&) const = default;
};

// Where a main window at `position` with `size` must go so that the middle of
// its top edge (12 px down) is on a monitor; nullopt when it already is.
std::optional<Placement> on_screen_placement(platform::PhysicalPosition position, platform::PhysicalSize size,
                                             const std::vector<platform::Monitor>& monitors,
                                             const std::optional<platform::Monitor>& primary);

// Restores, keeps on screen, shows, focuses and refreshes the main window.
void activate_main_window(app::App& app);

// After 2.5 seconds, sends the timer window back to its home page.
support::Status reload_timer_window_later(app::App& app);

}  // namespace kestrune::bridge
