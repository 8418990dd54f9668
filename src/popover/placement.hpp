// Where the timer window goes at its first show in a process: the remembered
// spot, otherwise the bottom-right corner of its monitor, otherwise next to
// the tray icon. A first show from a click on the tray icon goes next to the
// icon when there is no remembered spot: the panel holding the tray may be at
// any edge of the screen, often the top.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/app.hpp"
#include "popover/position_file.hpp"

namespace kestrune::popover {

inline constexpr std::uint32_t corner_margin_right = 16;
inline constexpr std::uint32_t corner_margin_bottom = 88;

// What brought the timer window up.
enum class ShowOrigin {
    elsewhere,  // a command, the shortcut, the menu, the command line
    tray_icon,  // a click on the tray icon
};

// Runs once per process, from the first show.
void first_placement(app::App& app, ShowOrigin origin = ShowOrigin::elsewhere);

// Whether the tray told where its icon is: an icon's geometry or a click's
// point; all zeros is what a tray gives when it does not know.
bool tray_position_known(const platform::Rect& tray);

// The pieces, exposed for tests.

// Nearest integer, halves away from zero, limited to the signed 32-bit range; NaN gives 0.
std::int32_t round_to_i32(double value);

// The monitor (index) holding the largest part of the rectangle; ties keep the
// earlier one; none when no monitor overlaps it.
std::optional<std::size_t> best_monitor(const PopoverRect& rect, const std::vector<platform::Monitor>& monitors);

// value limited to [low, low + max(span - size, 0)].
double clamp_into(double value, double low, double span, double size);

// The top-left corner 16 px from the right and 88 px from the bottom of the whole monitor area.
platform::PhysicalPosition corner_position(const platform::Monitor& monitor, platform::PhysicalSize size);

// Next to the tray icon; none when nothing is known about the tray icon.
// `monitor` is the one containing the icon's centre, if known.
platform::PhysicalPosition near_tray_position(const platform::Rect& tray, double width, double height,
                                              const std::optional<platform::Monitor>& monitor);

bool place_near_tray(app::App& app);
void place_in_corner(app::App& app);
void place_at_saved_spot(app::App& app, const PopoverRect& saved, const std::vector<platform::Monitor>& monitors);

}  // namespace kestrune::popover
