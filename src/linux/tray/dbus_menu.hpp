// The tray menu exported over D-Bus (com.canonical.dbusmenu) for
// StatusNotifierItem hosts, through libdbusmenu-glib's DbusmenuServer.
#pragma once

#include <libdbusmenu-glib/dbusmenu-glib.h>

#include <string>
#include <utility>
#include <vector>

#include "linux/tray/glib_util.hpp"
#include "linux/tray/lease.hpp"
#include "linux/tray/menu_model.hpp"

namespace kestrune::gtk::tray {

// Labels are mnemonic in dbusmenu: a single underscore marks an access key, so
// literal underscores are doubled.
std::string dbusmenu_label(const std::string& text);

class DbusMenu {
public:
    // Exports the entries at object_path on the session bus; a click on an item
    // calls on_activated with its id on the main thread.
    DbusMenu(const std::string& object_path, const MenuEntries& entries, const MenuItems& items,
             ItemActivated on_activated);
    ~DbusMenu();
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    void set_text(const std::string& item_id, const std::string& text);

private:
    static void on_item_activated(DbusmenuMenuitem* item, guint timestamp, gpointer token);

    Lease<DbusMenu> lease_{this};
    ItemActivated on_activated_;
    ObjectRef<DbusmenuServer> server_;
    ObjectRef<DbusmenuMenuitem> root_;
    std::vector<std::pair<std::string, DbusmenuMenuitem*>> items_;  // children of root_
};

}  // namespace kestrune::gtk::tray
