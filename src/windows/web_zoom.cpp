#include "windows/web_zoom.hpp"

#include <algorithm>
#include <cmath>

namespace kestrune::windows {

support::Result<double> webview_zoom_factor(double factor) {
    if (!std::isfinite(factor) || !(factor > 0)) return support::fail("a zoom factor must be positive");
    return std::clamp(factor, webview_zoom_min, webview_zoom_max);
}

std::optional<std::string> zoom_menu_id(UINT virtual_key, bool ctrl, bool alt) {
    if (!ctrl || alt) return std::nullopt;
    switch (virtual_key) {
        case VK_OEM_PLUS:
        case VK_ADD: return "zoom-in";
        case VK_OEM_MINUS:
        case VK_SUBTRACT: return "zoom-out";
        case '0':
        case VK_NUMPAD0: return "zoom-actual";
        default: return std::nullopt;
    }
}

}  // namespace kestrune::windows
