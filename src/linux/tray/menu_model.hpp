// The tray's menu items as the port describes them, shared by the two menu
// exports (dbusmenu for StatusNotifierItem hosts, a GtkMenu for the status icon).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/tray.hpp"

namespace kestrune::gtk::tray {

struct MenuItemState {
    std::string text;
    bool enabled = true;
};

using MenuItems = std::map<std::string, MenuItemState>;
using MenuEntries = std::vector<platform::MenuEntry>;
using ItemActivated = std::function<void(const std::string& item_id)>;

// Where a menu widget or dbusmenu item keeps the id of the port's item it shows.
inline constexpr const char* item_id_key = "kestrune-item-id";

}  // namespace kestrune::gtk::tray
