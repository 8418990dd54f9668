// PNG decoding for the tray artwork, through GdkPixbuf.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "linux/tray/glib_util.hpp"
#include "linux/tray/gtk_tray.hpp"

namespace kestrune::gtk {

// Feeds the whole buffer to a loader in one write, closes it, then copies the decoded pixels into
// a tightly packed RGBA image. Each failure comes back as an error text.
support::Result<platform::RgbaImage> decode_png(const std::vector<std::uint8_t>& png) {
    using tray::ObjectRef;
    if (png.empty()) return support::fail("the PNG data is empty");

    GError* error = nullptr;
    auto loader = ObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", &error));
    if (!loader) return support::fail(tray::take_error_text(error, "no PNG loader"));
    const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error);
    if (!written) {
        gdk_pixbuf_loader_close(loader.get(), nullptr);  // a loader must be closed even after a failed write
        return support::fail(tray::take_error_text(error, "the PNG could not be read"));
    }
    // Closing ends the parse, so truncated data can surface here although the write succeeded.
    if (!gdk_pixbuf_loader_close(loader.get(), &error))
        return support::fail(tray::take_error_text(error, "the PNG is incomplete"));

    GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!loaded) return support::fail("the PNG holds no image");
    // The loader owns the pixbuf it returns, so that one needs an extra reference, while
    // gdk_pixbuf_add_alpha creates a new one to adopt. Either way we hold one reference.
    auto pixbuf = gdk_pixbuf_get_has_alpha(loaded)
                      ? ObjectRef<GdkPixbuf>::ref(loaded)
                      : ObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0));
    if (!pixbuf) return support::fail("the PNG could not be given an alpha channel");
    if (gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4)
        return support::fail("the PNG decoded into an unsupported pixel format");

    const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get()));
    const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf.get()));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    const std::size_t row = static_cast<std::size_t>(width) * 4;

    platform::RgbaImage image{width, height, std::vector<std::uint8_t>(row * height)};
    // Copied row by row because a pixbuf may pad its rows. At width 3 a row is 12 bytes, so row 2
    // lands at offset 24 but is read from 2 × stride.
    for (std::uint32_t y = 0; y < height; ++y) std::memcpy(image.rgba.data() + y * row, pixels + y * stride, row);
    return image;
}

}  // namespace kestrune::gtk
