// The tray menu as a GtkMenu, popped up by the status icon on a right click
// (and for StatusNotifierItem hosts that ask the item to show its own menu).
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "linux/tray/lease.hpp"
#include "linux/tray/menu_model.hpp"

namespace kestrune::gtk::tray {

class PopupMenu {
public:
    PopupMenu(const MenuEntries& entries, const MenuItems& items, ItemActivated on_activated);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    void set_text(const std::string& item_id, const std::string& text);

    // Pops the menu up at the pointer; trigger is the button event that asked for it, if any.
    void popup(const GdkEvent* trigger);

private:
    static void on_activate(GtkMenuItem* item, gpointer token);

    Lease<PopupMenu> lease_{this};
    ItemActivated on_activated_;
    GtkWidget* menu_ = nullptr;                              // one reference of ours
    std::vector<std::pair<std::string, GtkWidget*>> items_;  // children of menu_
};

}  // namespace kestrune::gtk::tray
