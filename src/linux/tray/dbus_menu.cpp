/*
 * Builds a tree of dbusmenu items from the menu's entries, publishes it on the bus and hands
 * clicks back to the owner's handler. The constructor fills the root before the server gets it.
 * Later text changes go straight to the live items through items_. A click comes back through a
 * token of the lease, so one that arrives after destruction finds no object and is dropped.
 */
#include "linux/tray/dbus_menu.hpp"

namespace kestrune::gtk::tray {

// "a_b" comes out as "a__b"; the reserve covers text without underscores and the string grows for
// the rest.
std::string dbusmenu_label(const std::string& text) {
    std::string label;
    label.reserve(text.size());
    for (const char c : text) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

DbusMenu::DbusMenu(const std::string& object_path, const MenuEntries& entries, const MenuItems& items,
                   ItemActivated on_activated)
    : on_activated_(std::move(on_activated)) {
    root_ = ObjectRef<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    dbusmenu_menuitem_property_set(root_.get(), DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                   DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
    for (const auto& entry : entries) {
        DbusmenuMenuitem* child = dbusmenu_menuitem_new();
        if (!entry.item_id) {
            dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
        } else {
            const auto found = items.find(*entry.item_id);
            // An id that items does not know still gets a menu item, with a default state.
            const MenuItemState state = found != items.end() ? found->second : MenuItemState{};
            dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_LABEL, dbusmenu_label(state.text).c_str());
            dbusmenu_menuitem_property_set_bool(child, DBUSMENU_MENUITEM_PROP_ENABLED, state.enabled);
            // The item carries its own copy of the id, freed along with it, so a click needs no
            // search of items_.
            g_object_set_data_full(G_OBJECT(child), item_id_key, g_strdup(entry.item_id->c_str()), g_free);
            g_signal_connect_data(child, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated),
                                  lease_.token(), Lease<DbusMenu>::drop_closure, GConnectFlags{});
            // A borrowed pointer, valid while root_ holds the child. An id listed twice gets two
            // pairs, and set_text updates both.
            items_.emplace_back(*entry.item_id, child);
        }
        dbusmenu_menuitem_child_append(root_.get(), child);
        g_object_unref(child);  // the root holds it now
    }
    server_ = ObjectRef<DbusmenuServer>::adopt(dbusmenu_server_new(object_path.c_str()));
    dbusmenu_server_set_root(server_.get(), root_.get());
}

DbusMenu::~DbusMenu() {
    // Revoked before the teardown, so an activation during it resolves to null.
    lease_.revoke();
    server_.reset();  // withdraws the object from the bus
    root_.reset();
}

void DbusMenu::set_text(const std::string& item_id, const std::string& text) {
    const std::string label = dbusmenu_label(text);
    for (const auto& [id, item] : items_)
        if (id == item_id) dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, label.c_str());
}

void DbusMenu::on_item_activated(DbusmenuMenuitem* item, guint, gpointer token) {
    DbusMenu* self = Lease<DbusMenu>::resolve(token);
    if (!self || !self->on_activated_) return;
    // Hosts grey out disabled items; a click that reaches one anyway is ignored.
    if (!dbusmenu_menuitem_property_get_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED)) return;
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), item_id_key));
    if (!id) return;
    const ItemActivated handler = self->on_activated_;  // the handler may replace this menu
    handler(id);
}

}  // namespace kestrune::gtk::tray
