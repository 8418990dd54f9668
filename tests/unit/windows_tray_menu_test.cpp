// The tray's popup menu: its items in order with their texts and states and
// its separators, an item's text changed in place, "&" shown as it is.
#include <gtest/gtest.h>

#include <string>

#include "support/utf16_windows.hpp"
#include "windows/tray_menu.hpp"

namespace kestrune::windows {
namespace {

struct Read {
    std::wstring text;
    bool separator = false;
    bool enabled = true;
    UINT command = 0;
};

Read read_item(HMENU menu, UINT position) {
    wchar_t text[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    info.dwTypeData = text;
    info.cch = 127;
    EXPECT_NE(::GetMenuItemInfoW(menu, position, TRUE, &info), FALSE) << position;
    return {text, (info.fType & MFT_SEPARATOR) != 0, (info.fState & MFS_DISABLED) == 0, info.wID};
}

TEST(WindowsTrayMenu, BuildsItemsInOrderAndChangesATextInPlace) {
    const std::map<std::string, TrayArea::MenuItem> items{
        {"timer", {"Start timer…", true, 5}},
        {"timer-project", {"No timer running", false, 6}},
        {"quit", {"Quit Kestrune", true, 4}},
    };
    auto menu = build_menu(items, {platform::MenuEntry::item("timer"), platform::MenuEntry::item("timer-project"),
                                   platform::MenuEntry::separator(), platform::MenuEntry::item("quit")});
    ASSERT_TRUE(menu) << menu.error();
    ASSERT_EQ(::GetMenuItemCount(menu->get()), 4);
    const Read timer = read_item(menu->get(), 0);
    EXPECT_EQ(timer.text, L"Start timer\u2026");
    EXPECT_TRUE(timer.enabled);
    EXPECT_EQ(timer.command, 5U);
    const Read project = read_item(menu->get(), 1);
    EXPECT_EQ(project.text, L"No timer running");
    EXPECT_FALSE(project.enabled);
    EXPECT_TRUE(read_item(menu->get(), 2).separator);
    EXPECT_EQ(read_item(menu->get(), 3).text, L"Quit Kestrune");

    // In place: the same position, command and state, the new text ("&" doubled, shown as one).
    EXPECT_TRUE(set_menu_text(menu->get(), 6, "Tom & Jerry"));
    const Read changed = read_item(menu->get(), 1);
    EXPECT_EQ(changed.text, L"Tom && Jerry");
    EXPECT_FALSE(changed.enabled);
    EXPECT_EQ(changed.command, 6U);
    EXPECT_EQ(::GetMenuItemCount(menu->get()), 4);
    EXPECT_FALSE(set_menu_text(menu->get(), 99, "nowhere"));
}

TEST(WindowsTrayMenu, AnUnknownItemIsNamed) {
    const auto menu = build_menu({}, {platform::MenuEntry::item("open")});
    ASSERT_FALSE(menu);
    EXPECT_EQ(menu.error(), "no menu item 'open'");
}

}  // namespace
}  // namespace kestrune::windows
