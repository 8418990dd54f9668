// The tray item's current image, shared by the main thread and the display
// loop's thread. While a timer runs the display loop steps the icon once a
// second; where only the StatusNotifierItem shows it, each frame goes from
// the display thread straight to the bus (GDBus sends from any thread), so
// the main thread is not woken for it. The item's IconPixmap property reads
// the latest frame from here.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "linux/tray/glib_util.hpp"
#include "platform/tray.hpp"

namespace kestrune::gtk::tray {

class LiveIcon {
public:
    LiveIcon(GDBusConnection* bus, const std::optional<platform::RgbaImage>& image, std::string icon_name);

    // Main thread: the image and the themed name shown in its place ("" for
    // none). The caller emits what changed.
    void set(const platform::RgbaImage& image, const std::string& icon_name);
    // Main thread: whether frames may go to the bus without it. Off while
    // another face (the XEmbed icon) shows the image too, and once the item is gone.
    void set_direct(bool direct);

    // Any thread: shows an unnamed frame and tells the hosts, when frames may
    // go straight to the bus and no named icon is shown (a change of name
    // is the main thread's). False when the main thread must set it.
    bool show_frame(const platform::RgbaImage& image);

    // Any thread.
    GVariant* pixmaps() const;  // IconPixmap's value
    std::optional<platform::RgbaImage> image() const;
    std::string icon_name() const;

private:
    ObjectRef<GDBusConnection> bus_;
    mutable std::mutex mutex_;
    std::optional<platform::RgbaImage> image_;  // already checked
    std::vector<std::uint8_t> argb_;            // the image as IconPixmap carries it
    std::string icon_name_;
    bool direct_ = false;
};

// Tells the hosts that the icon changed: NewIcon, and its pixmap invalidated
// for property caches (they are not sent its 7 KiB again). Any thread.
void emit_new_icon(GDBusConnection* bus);

}  // namespace kestrune::gtk::tray
