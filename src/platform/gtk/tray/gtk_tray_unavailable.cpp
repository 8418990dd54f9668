// The tray until a tray host backend is built in: every operation fails, so
// the set-up runs without tray, poller and display loop. PNG decoding works.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gtk/gobject.hpp"
#include "platform/gtk/tray/gtk_tray.hpp"

namespace kestrune::gtk {

namespace {
constexpr const char* no_tray_host = "no tray host on this desktop";
}

// Empty, yet it must be defined before the constructor and destructor below, which need a complete
// type to create and delete it.
struct GtkTray::Impl {};

GtkTray::GtkTray() : impl_(std::make_unique<Impl>()) {}
GtkTray::~GtkTray() = default;

platform::Status GtkTray::create_menu_item(const std::string&, const std::string&, bool) { return platform::fail(no_tray_host); }
platform::Status GtkTray::set_menu_item_text(const std::string&, const std::string&) { return platform::fail(no_tray_host); }
platform::Status GtkTray::create_menu(const std::string&, const std::vector<platform::MenuEntry>&) { return platform::fail(no_tray_host); }
platform::Status GtkTray::create_tray_icon(platform::TrayIconSpec) { return platform::fail(no_tray_host); }
// No icon can be created here, so false holds for every id.
bool GtkTray::has_tray_icon(const std::string&) const { return false; }
platform::Status GtkTray::set_tray_title(const std::string&, const std::string&) { return platform::fail(no_tray_host); }
platform::Status GtkTray::set_tray_tooltip(const std::string&, const std::string&) { return platform::fail(no_tray_host); }
platform::Status GtkTray::set_tray_icon(const std::string&, const platform::RgbaImage&) { return platform::fail(no_tray_host); }
platform::Status GtkTray::set_tray_visible(const std::string&, bool) { return platform::fail(no_tray_host); }
void GtkTray::hide_all() {}

// Decodes the whole buffer in one go and repacks the pixels as RGBA without row padding, whatever
// layout gdk-pixbuf chose.
platform::Result<platform::RgbaImage> decode_png(const std::vector<std::uint8_t>& png) {
    // Naming the type keeps the loader from accepting other image formats. Null means gdk-pixbuf
    // has no PNG loader.
    auto loader = ObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return platform::fail("PNG images cannot be decoded here");
    GError* error = nullptr;
    // Truncated data can pass the write and fail only at the close, so both results count. The
    // loader must also be closed before its last reference goes.
    if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error) ||
        !gdk_pixbuf_loader_close(loader.get(), &error)) {
        (void)gdk_pixbuf_loader_close(loader.get(), nullptr);
        return platform::fail("not a PNG image (" + take_error(error) + ")");
    }
    // Borrowed from the loader, so it is not released here and is valid only while the loader
    // lives.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr) return platform::fail("not a PNG image");
    // The copy below reads one byte per channel in the order red, green, blue, which holds only
    // for this format.
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return platform::fail("unsupported PNG pixel format");

    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    platform::RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    // The factors are widened before multiplying, so the product is not computed in int. An image
    // of 2 by 3 pixels takes 24 bytes.
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Source rows may end in padding, so they advance by stride, while target rows are
            // packed. With width 3, 3 channels and stride 12, pixel (1, 1) is read at 12 + 3 = 15
            // and written at (3 + 1) * 4 = 16.
            const guchar* source = pixels + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * channels;
            std::uint8_t* target = image.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            // Without alpha there is no fourth byte belonging to this pixel, so it becomes fully
            // opaque.
            target[3] = alpha ? source[3] : 255;
        }
    return image;
}

}  // namespace kestrune::gtk
