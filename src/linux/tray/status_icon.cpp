/*
 * Wraps a GtkStatusIcon and turns its signals into tray events and menu requests for the owner.
 * Each signal is connected with a lease token, and each callback first resolves that token to the
 * object, doing nothing more when it gets null. Events go through emit, which adds the icon's
 * rectangle as it is at that moment. The owner's handlers may destroy this object while they run,
 * so whatever is needed during or after such a call is copied out first.
 */
#include "linux/tray/status_icon.hpp"

#include "linux/tray/image_convert.hpp"

// GtkStatusIcon is deprecated in GTK 3 but still the way to reach XEmbed
// system trays; its calls are confined to this file.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace kestrune::gtk::tray {

namespace {

// Other buttons, such as the side buttons of a mouse, give nothing; the callers then return FALSE
// and leave the event to GTK.
std::optional<platform::MouseButton> button_of(guint number) {
    switch (number) {
        case GDK_BUTTON_PRIMARY: return platform::MouseButton::Left;
        case GDK_BUTTON_MIDDLE: return platform::MouseButton::Middle;
        case GDK_BUTTON_SECONDARY: return platform::MouseButton::Right;
        default: return std::nullopt;
    }
}

}  // namespace

StatusIcon::StatusIcon(bool menu_on_left_click, Handlers handlers)
    : menu_on_left_click_(menu_on_left_click), handlers_(std::move(handlers)) {
    icon_ = gtk_status_icon_new();
    // drop_closure is the destroy notify, which GLib runs for each connection when it ends, so
    // every connect call here asks the lease for its own token.
    g_signal_connect_data(icon_, "button-press-event", G_CALLBACK(on_button_press), lease_.token(),
                          Lease<StatusIcon>::drop_closure, GConnectFlags{});
    g_signal_connect_data(icon_, "button-release-event", G_CALLBACK(on_button_release), lease_.token(),
                          Lease<StatusIcon>::drop_closure, GConnectFlags{});
    g_signal_connect_data(icon_, "activate", G_CALLBACK(on_activate), lease_.token(), Lease<StatusIcon>::drop_closure,
                          GConnectFlags{});
    g_signal_connect_data(icon_, "popup-menu", G_CALLBACK(on_popup_menu), lease_.token(),
                          Lease<StatusIcon>::drop_closure, GConnectFlags{});
}

StatusIcon::~StatusIcon() {
    // Revoked before the unref, so that a signal raised while the icon is torn down resolves to
    // null instead of a half-destroyed object.
    lease_.revoke();
    g_object_unref(icon_);  // disposing the icon destroys its embedded window
}

void StatusIcon::set_image(const platform::RgbaImage& image) {
    const auto pixbuf = to_pixbuf(image);
    // An image that cannot be converted leaves the picture shown so far.
    if (pixbuf) gtk_status_icon_set_from_pixbuf(icon_, pixbuf.get());
}

void StatusIcon::set_tooltip(const std::string& text) { gtk_status_icon_set_tooltip_text(icon_, text.c_str()); }

bool StatusIcon::is_embedded() const { return gtk_status_icon_is_embedded(icon_); }

platform::Rect StatusIcon::geometry() const {
    GdkScreen* screen = nullptr;
    GdkRectangle area{};
    if (!gtk_status_icon_get_geometry(icon_, &screen, &area, nullptr) || !screen) return {};
    // GDK reports application pixels; the port speaks physical pixels.
    int scale = 1;
    // The icon's centre chooses the monitor, and the scale stays 1 when none is found. At scale 2
    // an area of 100,0 with size 24x24 becomes 200,0 with size 48x48.
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_screen_get_display(screen), area.x + area.width / 2,
                                                               area.y + area.height / 2))
        scale = gdk_monitor_get_scale_factor(monitor);
    return {static_cast<double>(area.x) * scale, static_cast<double>(area.y) * scale,
            static_cast<double>(area.width) * scale, static_cast<double>(area.height) * scale};
}

void StatusIcon::emit(platform::TrayEventKind kind, platform::MouseButton button, bool button_up) {
    if (!handlers_.on_event) return;
    const platform::TrayEvent event{kind, button, button_up, geometry()};
    const auto handler = handlers_.on_event;  // the handler may hide or replace this icon
    handler(event);
}

gboolean StatusIcon::on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer token) {
    StatusIcon* self = Lease<StatusIcon>::resolve(token);
    if (!self) return FALSE;
    const auto button = button_of(event->button);
    if (!button) return FALSE;
    // GDK sends a double click as press, release, press, 2BUTTON_PRESS, release, so the owner gets
    // a Click for both plain presses and the DoubleClick comes in addition to them.
    if (event->type == GDK_2BUTTON_PRESS) {
        self->emit(platform::TrayEventKind::DoubleClick, *button, false);
        return TRUE;
    }
    // What is left here is the triple press, which is swallowed without an event.
    if (event->type != GDK_BUTTON_PRESS) return TRUE;
    const bool wants_menu = *button == platform::MouseButton::Right ||
                            (*button == platform::MouseButton::Left && self->menu_on_left_click_);
    // Copied before emit, as self may be gone once the event handler returns; wants_menu is worked
    // out early for the same reason.
    const auto on_menu = self->handlers_.on_menu;
    self->emit(platform::TrayEventKind::Click, *button, false);
    // The handler may have removed this icon; the menu belongs to the tray and still shows.
    if (wants_menu && on_menu) on_menu(reinterpret_cast<const GdkEvent*>(event));
    return TRUE;  // the icon's own handling (activate, popup-menu) would repeat ours
}

gboolean StatusIcon::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer token) {
    StatusIcon* self = Lease<StatusIcon>::resolve(token);
    if (!self) return FALSE;
    const auto button = button_of(event->button);
    if (!button) return FALSE;
    self->emit(platform::TrayEventKind::Click, *button, true);
    return TRUE;
}

// Keyboard activation of the embedded icon (the pointer goes through the handlers above).
void StatusIcon::on_activate(GtkStatusIcon*, gpointer token) {
    if (StatusIcon* self = Lease<StatusIcon>::resolve(token))
        self->emit(platform::TrayEventKind::Click, platform::MouseButton::Left, true);
}

void StatusIcon::on_popup_menu(GtkStatusIcon*, guint, guint, gpointer token) {
    StatusIcon* self = Lease<StatusIcon>::resolve(token);
    if (self && self->handlers_.on_menu) {
        // This signal brings no GdkEvent, so the menu gets a null trigger. The copy keeps the
        // function alive if it destroys this icon.
        const auto on_menu = self->handlers_.on_menu;
        on_menu(nullptr);
    }
}

}  // namespace kestrune::gtk::tray

G_GNUC_END_IGNORE_DEPRECATIONS
