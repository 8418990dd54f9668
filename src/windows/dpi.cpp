// Logical pixels to a monitor's physical pixels.
#include "windows/dpi.hpp"

#include <algorithm>
#include <cmath>

namespace kestrune::windows {

int scaled_pixels(double logical, UINT dpi) {
    return static_cast<int>(std::lround(logical * static_cast<double>(dpi) / base_dpi));
}

double scale_of_dpi(UINT dpi) { return dpi == 0 ? 1.0 : static_cast<double>(dpi) / base_dpi; }

ScaledSize outer_size_for_inner(double width, double height, DWORD style, DWORD ex_style, UINT dpi) {
    if (dpi == 0) dpi = base_dpi;
    RECT rect{0, 0, scaled_pixels(width, dpi), scaled_pixels(height, dpi)};
    if (::AdjustWindowRectExForDpi(&rect, style, FALSE, ex_style, dpi) == FALSE)
        ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    return {static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)};
}

ScaledSize outer_size_for(const platform::WindowConfig& config, DWORD style, DWORD ex_style, UINT dpi) {
    return outer_size_for_inner(std::max(config.width, config.min_width), std::max(config.height, config.min_height),
                                style, ex_style, dpi);
}

UINT system_dpi() {
    const UINT dpi = ::GetDpiForSystem();
    return dpi == 0 ? base_dpi : dpi;
}

}  // namespace kestrune::windows
