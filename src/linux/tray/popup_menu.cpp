/*
 * Builds a GtkMenu once from the entries and reports activated items by id. Each item widget
 * carries its id and a lease token, so a click goes through on_activate to the owner's handler
 * without a direct pointer to the menu object.
 */
#include "linux/tray/popup_menu.hpp"

namespace kestrune::gtk::tray {

PopupMenu::PopupMenu(const MenuEntries& entries, const MenuItems& items, ItemActivated on_activated)
    : on_activated_(std::move(on_activated)) {
    menu_ = gtk_menu_new();
    // Takes a reference that the destructor gives back after destroying the widget.
    g_object_ref_sink(menu_);
    for (const auto& entry : entries) {
        GtkWidget* child = nullptr;
        if (!entry.item_id) {
            child = gtk_separator_menu_item_new();
        } else {
            const auto found = items.find(*entry.item_id);
            // An id without a state still gets an item, enabled and with an empty label.
            const MenuItemState state = found != items.end() ? found->second : MenuItemState{};
            child = gtk_menu_item_new_with_label(state.text.c_str());  // plain text, no mnemonics
            gtk_widget_set_sensitive(child, state.enabled);
            g_object_set_data_full(G_OBJECT(child), item_id_key, g_strdup(entry.item_id->c_str()), g_free);
            g_signal_connect_data(child, "activate", G_CALLBACK(on_activate), lease_.token(),
                                  Lease<PopupMenu>::drop_closure, GConnectFlags{});
            items_.emplace_back(*entry.item_id, child);
        }
        gtk_widget_show(child);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), child);
    }
}

PopupMenu::~PopupMenu() {
    // Revoked before the widgets go, so an activation during teardown resolves to nullptr.
    lease_.revoke();
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
}

void PopupMenu::set_text(const std::string& item_id, const std::string& text) {
    // An id that appears in several entries is updated in each; an unknown id changes nothing.
    for (const auto& [id, item] : items_)
        if (id == item_id) gtk_menu_item_set_label(GTK_MENU_ITEM(item), text.c_str());
}

void PopupMenu::popup(const GdkEvent* trigger) {
    if (trigger) {
        gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger);
        return;
    }
    // Asked over D-Bus, with no event of ours: GTK places and grabs a menu by
    // its trigger, so make one, a right-button press where the pointer is.
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    GdkScreen* screen = nullptr;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, &screen, &x, &y);
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    // The event must own a reference to its window, because gdk_event_free releases one.
    event->button.window = GDK_WINDOW(g_object_ref(gdk_screen_get_root_window(screen)));
    event->button.time = gtk_get_current_event_time();
    event->button.button = GDK_BUTTON_SECONDARY;
    event->button.x = event->button.x_root = x;
    event->button.y = event->button.y_root = y;
    gdk_event_set_device(event, pointer);
    gtk_menu_popup_at_pointer(GTK_MENU(menu_), event);
    gdk_event_free(event);  // also drops the window reference
}

void PopupMenu::on_activate(GtkMenuItem* item, gpointer token) {
    PopupMenu* self = Lease<PopupMenu>::resolve(token);
    if (!self || !self->on_activated_) return;
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), item_id_key));
    if (!id) return;
    // The local copy keeps the function alive while it runs, even if the handler destroys this
    // menu. The id is likewise copied into a std::string for the call.
    const ItemActivated handler = self->on_activated_;
    handler(id);
}

}  // namespace kestrune::gtk::tray
