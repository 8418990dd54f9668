// Logical pixels to a monitor's physical pixels (96 DPI is 100 %).
#pragma once

#include <windows.h>

#include "platform/shell.hpp"

namespace kestrune::windows {

inline constexpr UINT base_dpi = 96;

// `logical` pixels at `dpi`, rounded to the nearest physical pixel.
int scaled_pixels(double logical, UINT dpi);

// The scale factor of `dpi` (1.0 at 96 DPI).
double scale_of_dpi(UINT dpi);

struct ScaledSize {
    int width = 0;
    int height = 0;
};

// The outer size of a window of these styles whose inside is width x height
// logical pixels at `dpi` (the title bar and borders added at that DPI).
ScaledSize outer_size_for_inner(double width, double height, DWORD style, DWORD ex_style, UINT dpi);

// The outer size of the configured window at `dpi`: its size, at least its minimum size.
ScaledSize outer_size_for(const platform::WindowConfig& config, DWORD style, DWORD ex_style, UINT dpi);

// The DPI of the primary monitor, before any window exists.
UINT system_dpi();

}  // namespace kestrune::windows
