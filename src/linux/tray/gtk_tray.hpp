// The tray icon on Linux desktops: a StatusNotifierItem over D-Bus with its
// menu exported by dbusmenu, or a GtkStatusIcon (XEmbed) when no
// StatusNotifierWatcher is on the session bus. Main thread only (but for
// the live icon, which any thread may use): the platform forwards every call
// here through invoke_on_main, and the menu and icon handlers of a
// TrayIconSpec are called on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/tray.hpp"

namespace kestrune::gtk {

namespace tray {
class LiveIcon;
}

class GtkTray {
public:
    GtkTray();
    ~GtkTray();
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

    support::Status create_menu_item(const std::string& id, const std::string& text, bool enabled);
    support::Status set_menu_item_text(const std::string& id, const std::string& text);
    support::Status create_menu(const std::string& menu_id, const std::vector<platform::MenuEntry>& entries);

    support::Status create_tray_icon(platform::TrayIconSpec spec);
    bool has_tray_icon(const std::string& id) const;
    support::Status set_tray_title(const std::string& id, const std::string& title);
    support::Status set_tray_tooltip(const std::string& id, const std::string& tooltip);
    support::Status set_tray_icon(const std::string& id, const platform::RgbaImage& icon, const std::string& icon_name);
    support::Status set_tray_visible(const std::string& id, bool visible);
    // Where another thread may set the icon's animation frames without the
    // main thread (null when the icon has no StatusNotifierItem).
    std::shared_ptr<tray::LiveIcon> live_icon(const std::string& id) const;
    // Whether a tray shows the icon now; false for an unknown id.
    bool is_tray_icon_shown(const std::string& id) const;

    // Hides every icon before the process exits (releases the bus name or hides the status icon).
    void hide_all();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes a PNG into 8-bit RGBA (GdkPixbuf).
support::Result<platform::RgbaImage> decode_png(const std::vector<std::uint8_t>& png);

}  // namespace kestrune::gtk
