// The tray artwork, embedded in the program: an idle image and four frames,
// 44 by 44 RGBA PNGs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kestrune::tray {

// The idle image as a symbolic icon of the desktop's icon theme (installed in
// hicolor), which panels draw in their own foreground colour.
inline constexpr const char* idle_icon_name = "kestrune-symbolic";

const std::vector<std::uint8_t>& idle_icon_png();
const std::array<std::vector<std::uint8_t>, 4>& animation_frame_pngs();

}  // namespace kestrune::tray
