/*
 * Validates RGBA images and repacks them, either as a byte vector in ARGB order or as a GdkPixbuf.
 * The two conversions don't check sizes themselves.
 */
#include "linux/tray/image_convert.hpp"

#include <string>

namespace kestrune::gtk::tray {

namespace {
constexpr std::uint32_t max_side = 1024;  // tray artwork is tiny; this only rejects garbage
}

support::Status check_image(const platform::RgbaImage& image) {
    if (image.width == 0 || image.height == 0) return support::fail("the image is empty");
    if (image.width > max_side || image.height > max_side)
        return support::fail("the image is too large for a tray icon");
    // Widened to size_t before the multiplication; a 2 × 3 image must hold exactly 24 bytes.
    const auto expected = static_cast<std::size_t>(image.width) * image.height * 4;
    if (image.rgba.size() != expected)
        return support::fail("the image has " + std::to_string(image.rgba.size()) + " bytes instead of " +
                             std::to_string(expected));
    return {};
}

std::vector<std::uint8_t> to_argb32_network(const platform::RgbaImage& image) {
    std::vector<std::uint8_t> argb(image.rgba.size());
    // Alpha moves to the front: 10 20 30 FF becomes FF 10 20 30. A trailing partial pixel would
    // stay zero.
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        argb[i] = image.rgba[i + 3];
        argb[i + 1] = image.rgba[i];
        argb[i + 2] = image.rgba[i + 1];
        argb[i + 3] = image.rgba[i + 2];
    }
    return argb;
}

ObjectRef<GdkPixbuf> to_pixbuf(const platform::RgbaImage& image) {
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    auto pixbuf = ObjectRef<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(image.width * 4)));
    // g_bytes_new copied the pixels and the pixbuf holds its own reference to them, so ours can
    // go.
    g_bytes_unref(bytes);
    return pixbuf;
}

}  // namespace kestrune::gtk::tray
