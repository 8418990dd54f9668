#include "windows/tray_menu.hpp"

#include "support/utf16_windows.hpp"
#include "windows/notify_text.hpp"

namespace kestrune::windows {

support::Result<UniqueMenu> build_menu(const std::map<std::string, TrayArea::MenuItem>& items,
                                       const std::vector<platform::MenuEntry>& entries) {
    UniqueMenu menu(::CreatePopupMenu());
    if (!menu)
        return support::fail("the menu could not be made (" + support::windows_error_text(::GetLastError()) + ")");
    for (const auto& entry : entries) {
        if (!entry.item_id) {
            if (::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr) == 0)
                return support::fail("the menu's separator could not be added (" +
                                     support::windows_error_text(::GetLastError()) + ")");
            continue;
        }
        const auto item = items.find(*entry.item_id);
        if (item == items.end()) return support::fail("no menu item '" + *entry.item_id + "'");
        std::wstring label = menu_label(item->second.text);
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
        info.fType = MFT_STRING;
        info.fState = item->second.enabled ? MFS_ENABLED : MFS_DISABLED;
        info.wID = item->second.command;
        info.dwTypeData = label.data();
        if (::InsertMenuItemW(menu.get(), static_cast<UINT>(::GetMenuItemCount(menu.get())), TRUE, &info) == 0)
            return support::fail("the menu item '" + *entry.item_id + "' could not be added (" +
                                 support::windows_error_text(::GetLastError()) + ")");
    }
    return menu;
}

bool set_menu_text(HMENU menu, UINT command, const std::string& text) {
    std::wstring label = menu_label(text);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = label.data();
    return ::SetMenuItemInfoW(menu, command, FALSE, &info) != FALSE;
}

}  // namespace kestrune::windows
