/*
 * Holds the tray image in two forms, as RGBA and as converted bytes, and announces new frames on
 * D-Bus. set() stores an image for a caller that emits the signals itself, while show_frame()
 * stores and announces one in a single call if direct frames are allowed. mutex_ guards the image,
 * its bytes, the name and direct_, so pixmaps() pairs a size with the bytes of the same frame.
 */
#include "linux/tray/live_icon.hpp"

#include <utility>

#include "linux/tray/image_convert.hpp"
#include "linux/tray/sni_item.hpp"

namespace kestrune::gtk::tray {

LiveIcon::LiveIcon(GDBusConnection* bus, const std::optional<platform::RgbaImage>& image, std::string icon_name)
    : bus_(ObjectRef<GDBusConnection>::ref(bus)), image_(image), icon_name_(std::move(icon_name)) {
    if (image_) argb_ = to_argb32_network(*image_);
}

void LiveIcon::set(const platform::RgbaImage& image, const std::string& icon_name) {
    // Converted before the lock is taken, so a reader on another thread waits just for the copies.
    std::vector<std::uint8_t> argb = to_argb32_network(image);
    std::lock_guard lock(mutex_);
    image_ = image;
    argb_ = std::move(argb);
    icon_name_ = icon_name;
}

void LiveIcon::set_direct(bool direct) {
    std::lock_guard lock(mutex_);
    direct_ = direct;
}

bool LiveIcon::show_frame(const platform::RgbaImage& image) {
    if (!check_image(image)) return false;  // the main thread's path names the fault
    std::vector<std::uint8_t> argb = to_argb32_network(image);
    {
        std::lock_guard lock(mutex_);
        if (!direct_ || !icon_name_.empty()) return false;
        image_ = image;
        argb_ = std::move(argb);
    }
    // Sent after the lock is released; hosts that react come back through pixmaps(), which takes
    // the same mutex.
    emit_new_icon(bus_.get());
    return true;
}

GVariant* LiveIcon::pixmaps() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    std::lock_guard lock(mutex_);
    // The array constructor copies argb_, so the value stays valid after a later frame replaces
    // the bytes.
    if (image_ && !argb_.empty())
        g_variant_builder_add(&builder, "(ii@ay)", static_cast<gint32>(image_->width),
                              static_cast<gint32>(image_->height),
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb_.data(), argb_.size(), 1));
    return g_variant_builder_end(&builder);
}

std::optional<platform::RgbaImage> LiveIcon::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

std::string LiveIcon::icon_name() const {
    std::lock_guard lock(mutex_);
    return icon_name_;
}

void emit_new_icon(GDBusConnection* bus) {
    g_dbus_connection_emit_signal(bus, nullptr, sni_object_path, sni_interface, "NewIcon", nullptr, nullptr);
    const char* names[] = {"IconPixmap", nullptr};
    g_dbus_connection_emit_signal(bus, nullptr, sni_object_path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  g_variant_new("(sa{sv}^as)", sni_interface, nullptr, names), nullptr);
}

}  // namespace kestrune::gtk::tray
