// The fallback tray icon for desktops without a StatusNotifierWatcher: a
// GtkStatusIcon, embedded by an XEmbed system tray.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "linux/tray/lease.hpp"
#include "platform/tray.hpp"

namespace kestrune::gtk::tray {

class StatusIcon {
public:
    struct Handlers {
        std::function<void(const platform::TrayEvent&)> on_event;
        std::function<void(const GdkEvent* trigger)> on_menu;  // show the menu
    };

    // Shown from creation until destruction: hiding an icon whose window is not
    // yet realized leaves it in the tray, and hiding or naming
    // (gtk_status_icon_set_name) a new one upsets GDK's update counting; the
    // embedded window keeps the program's class for that reason.
    StatusIcon(bool menu_on_left_click, Handlers handlers);
    ~StatusIcon();
    StatusIcon(const StatusIcon&) = delete;
    StatusIcon& operator=(const StatusIcon&) = delete;

    void set_image(const platform::RgbaImage& image);  // the image must have passed check_image
    void set_tooltip(const std::string& text);

    // Whether an XEmbed tray has embedded the icon (only then is it seen).
    bool is_embedded() const;

    // The icon's rectangle on screen in physical pixels; a zero rectangle while it is not embedded.
    platform::Rect geometry() const;

private:
    static gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer token);
    static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer token);
    static void on_activate(GtkStatusIcon*, gpointer token);
    static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer token);
    void emit(platform::TrayEventKind kind, platform::MouseButton button, bool button_up);

    Lease<StatusIcon> lease_{this};
    bool menu_on_left_click_;
    Handlers handlers_;
    GtkStatusIcon* icon_ = nullptr;  // one reference of ours
};

}  // namespace kestrune::gtk::tray
