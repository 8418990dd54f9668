#include "linux/tray/gtk_tray.hpp"

#include <gtk/gtk.h>

#include <map>

#include "linux/tray/dbus_menu.hpp"
#include "linux/tray/glib_util.hpp"
#include "linux/tray/icon_theme_dir.hpp"
#include "linux/tray/image_convert.hpp"
#include "linux/tray/live_icon.hpp"
#include "linux/tray/menu_model.hpp"
#include "linux/tray/popup_menu.hpp"
#include "linux/tray/sni_item.hpp"
#include "linux/tray/status_icon.hpp"

namespace kestrune::gtk {

using namespace tray;

namespace {

constexpr const char* menu_object_path = "/MenuBar";

// One tray icon with both of its faces: the StatusNotifierItem (with the
// dbusmenu export) and, when no host shows that, the XEmbed status icon.
struct Icon {
    platform::TrayIconSpec spec;  // title, tooltip and icon hold the current values
    MenuEntries entries;
    bool visible = true;
    std::unique_ptr<DbusMenu> dbus_menu;
    std::unique_ptr<SniItem> sni;
    std::unique_ptr<StatusIcon> status_icon;  // exists while it is shown
    std::unique_ptr<PopupMenu> popup;         // likewise
};

// The pointer's position in physical pixels, as a zero-size rectangle.
platform::Rect pointer_rect() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return {};
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    const GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    const int scale = monitor ? gdk_monitor_get_scale_factor(const_cast<GdkMonitor*>(monitor)) : 1;
    return {static_cast<double>(x) * scale, static_cast<double>(y) * scale, 0, 0};
}

}  // namespace

struct GtkTray::Impl {
    MenuItems items;
    std::map<std::string, MenuEntries> menus;
    std::unique_ptr<Icon> icon;  // one StatusNotifierItem object per connection, so one icon
    ObjectRef<GDBusConnection> bus;
    bool bus_tried = false;

    GDBusConnection* session_bus() {
        if (!bus_tried) {
            bus_tried = true;
            GError* error = nullptr;
            bus = ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
            if (!bus) g_debug("tray: no session bus (%s)", take_error_text(error).c_str());
        }
        return bus.get();
    }

    Icon* find(const std::string& id) const { return icon && icon->spec.id == id ? icon.get() : nullptr; }

    void menu_activated(const std::string& item_id) {
        if (!icon || !icon->spec.on_menu_event) return;
        const auto handler = icon->spec.on_menu_event;  // the handler may replace the icon
        handler(item_id);
    }

    void icon_event(const platform::TrayEvent& event) {
        if (!icon || !icon->spec.on_icon_event) return;
        const auto handler = icon->spec.on_icon_event;
        handler(event);
    }

    PopupMenu& popup(Icon& target) {
        if (!target.popup)
            target.popup = std::make_unique<PopupMenu>(target.entries, items,
                                                       [this](const std::string& id) { menu_activated(id); });
        return *target.popup;
    }

    StatusIcon& status_icon(Icon& target) {
        if (!target.status_icon) {
            StatusIcon::Handlers handlers;
            handlers.on_event = [this](const platform::TrayEvent& event) { icon_event(event); };
            handlers.on_menu = [this](const GdkEvent* trigger) {
                if (icon && !icon->entries.empty()) popup(*icon).popup(trigger);
            };
            target.status_icon = std::make_unique<StatusIcon>(target.spec.menu_on_left_click, std::move(handlers));
            // The latest image: the display loop may have set frames without the main thread.
            const auto image = target.sni ? target.sni->live_icon()->image() : target.spec.icon;
            if (image) target.status_icon->set_image(*image);
            target.status_icon->set_tooltip(target.spec.tooltip);  // XEmbed trays have no title
        }
        return *target.status_icon;
    }

    // The status icon stands in whenever the icon should show and no
    // StatusNotifierItem host shows it; while that is still being found out, it waits.
    void update_fallback(Icon& target) {
        const bool wanted = target.visible && (!target.sni || target.sni->host_state() == HostState::Unavailable);
        // A status icon that is no longer wanted is destroyed rather than hidden:
        // hiding one whose window is not yet realized leaves it in the tray.
        if (wanted) {
            // Frames go through the main thread from now on, which sets them on both faces.
            if (target.sni) target.sni->live_icon()->set_direct(false);
            (void)status_icon(target);
        } else {
            target.status_icon.reset();
            if (target.sni) target.sni->live_icon()->set_direct(true);
        }
    }

    std::unique_ptr<SniItem> make_sni(Icon& target) {
        GDBusConnection* connection = session_bus();
        if (!connection) return nullptr;
        if (!target.entries.empty())
            target.dbus_menu = std::make_unique<DbusMenu>(menu_object_path, target.entries, items,
                                                          [this](const std::string& id) { menu_activated(id); });
        SniContent content;
        content.id = target.spec.id;
        content.name = target.spec.name;
        content.label = target.spec.title;
        content.tooltip = target.spec.tooltip;
        content.icon = target.spec.icon;
        content.icon_theme_path = icon_theme_dir(target.spec.icon_name);
        // A name only where the host can find its icon; otherwise the pixmap alone.
        if (!content.icon_theme_path.empty()) content.icon_name = target.spec.icon_name;
        content.menu_path = target.dbus_menu ? menu_object_path : "";
        content.item_is_menu = target.spec.menu_on_left_click;

        SniHandlers handlers;
        handlers.on_event = [this](const platform::TrayEvent& event) {
            platform::TrayEvent located = event;
            // Hosts that do not know where the click was send (0, 0): the pointer is on the icon.
            if (event.rect.x == 0 && event.rect.y == 0) located.rect = pointer_rect();
            icon_event(located);
        };
        handlers.on_context_menu = [this] {
            if (icon && !icon->entries.empty()) popup(*icon).popup(nullptr);
        };
        handlers.on_host_state = [this, &target](HostState) { update_fallback(target); };

        auto made = SniItem::create(connection, std::move(content), std::move(handlers));
        if (!made) {
            g_debug("tray: no StatusNotifierItem (%s)", made.error().c_str());
            target.dbus_menu.reset();
            return nullptr;
        }
        return std::move(*made);
    }
};

GtkTray::GtkTray() : impl_(std::make_unique<Impl>()) {}

GtkTray::~GtkTray() { impl_->icon.reset(); }

support::Status GtkTray::create_menu_item(const std::string& id, const std::string& text, bool enabled) {
    if (id.empty()) return support::fail("a menu item needs an id");
    impl_->items[id] = {text, enabled};
    if (impl_->icon) {
        if (impl_->icon->dbus_menu) impl_->icon->dbus_menu->set_text(id, text);
        if (impl_->icon->popup) impl_->icon->popup->set_text(id, text);
    }
    return {};
}

support::Status GtkTray::set_menu_item_text(const std::string& id, const std::string& text) {
    const auto found = impl_->items.find(id);
    if (found == impl_->items.end()) return support::fail("no such menu item");
    found->second.text = text;
    if (impl_->icon) {
        if (impl_->icon->dbus_menu) impl_->icon->dbus_menu->set_text(id, text);
        if (impl_->icon->popup) impl_->icon->popup->set_text(id, text);
    }
    return {};
}

support::Status GtkTray::create_menu(const std::string& menu_id, const std::vector<platform::MenuEntry>& entries) {
    if (menu_id.empty()) return support::fail("a menu needs an id");
    for (const auto& entry : entries)
        if (entry.item_id && !impl_->items.contains(*entry.item_id))
            return support::fail("no such menu item '" + *entry.item_id + "'");
    impl_->menus[menu_id] = entries;
    return {};
}

support::Status GtkTray::create_tray_icon(platform::TrayIconSpec spec) {
    if (spec.id.empty()) return support::fail("a tray icon needs an id");
    if (impl_->icon && impl_->icon->spec.id != spec.id)
        return support::fail("there is already a tray icon ('" + impl_->icon->spec.id + "')");
    MenuEntries entries;
    if (!spec.menu_id.empty()) {
        const auto menu = impl_->menus.find(spec.menu_id);
        if (menu == impl_->menus.end()) return support::fail("no such menu '" + spec.menu_id + "'");
        entries = menu->second;
    }
    if (spec.icon)
        if (const auto usable = check_image(*spec.icon); !usable) return support::fail(usable.error());

    impl_->icon.reset();  // an icon with the same id is replaced
    auto icon = std::make_unique<Icon>();
    icon->spec = std::move(spec);
    icon->entries = std::move(entries);
    Icon& target = *icon;
    impl_->icon = std::move(icon);
    target.sni = impl_->make_sni(target);
    if (target.sni) target.sni->set_visible(true);
    impl_->update_fallback(target);
    return {};
}

bool GtkTray::has_tray_icon(const std::string& id) const { return impl_->find(id) != nullptr; }

std::shared_ptr<LiveIcon> GtkTray::live_icon(const std::string& id) const {
    const Icon* icon = impl_->find(id);
    return icon && icon->sni ? icon->sni->live_icon() : nullptr;
}

support::Status GtkTray::set_tray_title(const std::string& id, const std::string& title) {
    Icon* icon = impl_->find(id);
    if (!icon) return support::fail("no such tray icon");
    icon->spec.title = title;
    if (icon->sni) icon->sni->set_label(title);  // the status icon has no title to show
    return {};
}

support::Status GtkTray::set_tray_tooltip(const std::string& id, const std::string& tooltip) {
    Icon* icon = impl_->find(id);
    if (!icon) return support::fail("no such tray icon");
    icon->spec.tooltip = tooltip;
    if (icon->sni) icon->sni->set_tooltip(tooltip);
    if (icon->status_icon) icon->status_icon->set_tooltip(tooltip);
    return {};
}

support::Status GtkTray::set_tray_icon(const std::string& id, const platform::RgbaImage& image,
                                       const std::string& icon_name) {
    Icon* icon = impl_->find(id);
    if (!icon) return support::fail("no such tray icon");
    if (const auto usable = check_image(image); !usable) return usable;
    icon->spec.icon = image;
    icon->spec.icon_name = icon_name;
    if (icon->sni) {
        const std::string theme_dir = icon_theme_dir(icon_name);
        icon->sni->set_icon(image, theme_dir.empty() ? "" : icon_name, theme_dir);
    }
    // XEmbed trays draw the image as it is.
    if (icon->status_icon) icon->status_icon->set_image(image);
    return {};
}

support::Status GtkTray::set_tray_visible(const std::string& id, bool visible) {
    Icon* icon = impl_->find(id);
    if (!icon) return support::fail("no such tray icon");
    icon->visible = visible;
    if (icon->sni) icon->sni->set_visible(visible);
    impl_->update_fallback(*icon);
    return {};
}

bool GtkTray::is_tray_icon_shown(const std::string& id) const {
    const Icon* icon = impl_->find(id);
    if (!icon || !icon->visible) return false;
    // A panel shows the item only while a host is registered; the status icon
    // only while an XEmbed tray has embedded it. Being built is not being seen.
    if (icon->sni && icon->sni->host_state_now() == HostState::Hosted) return true;
    return icon->status_icon && icon->status_icon->is_embedded();
}

void GtkTray::hide_all() {
    if (!impl_->icon) return;
    (void)set_tray_visible(impl_->icon->spec.id, false);
    // The process may exit next: get the hiding out to the bus and the X server first.
    if (impl_->bus) g_dbus_connection_flush_sync(impl_->bus.get(), nullptr, nullptr);
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

}  // namespace kestrune::gtk
