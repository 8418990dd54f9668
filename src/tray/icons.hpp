// The tray artwork, embedded in the program: an idle image and four frames,
// 44 by 44 RGBA PNGs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kestrune::tray {

const std::vector<std::uint8_t>& idle_icon_png();
const std::array<std::vector<std::uint8_t>, 4>& animation_frame_pngs();

}  // namespace kestrune::tray
