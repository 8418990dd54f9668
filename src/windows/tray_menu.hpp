// The tray's popup menus, built from the menu items' records: each item is
// found in every menu by its command id, so its text changes in place.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "platform/tray.hpp"
#include "support/result.hpp"
#include "windows/handles.hpp"
#include "windows/tray_area.hpp"

namespace kestrune::windows {

// A popup menu of the entries in order: items by id (each with its text,
// enabled or greyed) and separators. Fails naming an unknown item.
support::Result<UniqueMenu> build_menu(const std::map<std::string, TrayArea::MenuItem>& items,
                                       const std::vector<platform::MenuEntry>& entries);

// Sets the text of the item with `command` in `menu`, where it is; false when the menu has no such item.
bool set_menu_text(HMENU menu, UINT command, const std::string& text);

}  // namespace kestrune::windows
