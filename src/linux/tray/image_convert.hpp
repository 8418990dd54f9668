// Conversions of the port's RGBA images into what the tray hosts take.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <vector>

#include "linux/tray/glib_util.hpp"
#include "platform/geometry.hpp"
#include "support/result.hpp"

namespace kestrune::gtk::tray {

// A usable image: non-empty, not absurdly large, and exactly width × height × 4 bytes.
support::Status check_image(const platform::RgbaImage& image);

// ARGB32 in network byte order (A, R, G, B per pixel), as StatusNotifierItem pixmaps carry it.
std::vector<std::uint8_t> to_argb32_network(const platform::RgbaImage& image);

// A pixbuf with its own copy of the pixels; the image must have passed check_image.
ObjectRef<GdkPixbuf> to_pixbuf(const platform::RgbaImage& image);

}  // namespace kestrune::gtk::tray
