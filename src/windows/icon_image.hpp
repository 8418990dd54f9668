// The port's RGBA images as Windows icons, for the notification area.
#pragma once

#include <cstdint>

#include "platform/geometry.hpp"
#include "support/result.hpp"
#include "windows/handles.hpp"

namespace kestrune::windows {

// A usable image: non-empty, not absurdly large, and exactly width × height × 4 bytes.
support::Status check_icon_image(const platform::RgbaImage& image);

// The image shrunk to fit a square of `side` pixels (keeping its aspect), by
// averaging the pixels each new one covers, weighted by their alpha so that
// transparent pixels lend no colour; an image that already fits is returned
// as it is. The image must have passed check_icon_image.
platform::RgbaImage shrunk_to_fit(const platform::RgbaImage& image, std::uint32_t side);

// An icon of the image's size with its alpha channel: a 32-bit top-down DIB
// section of BGRA pixels and a mask that is set where a pixel is fully
// transparent (for the few callers that still draw with the mask).
support::Result<UniqueIcon> icon_from_rgba(const platform::RgbaImage& image);

}  // namespace kestrune::windows
