/*
 * Sets up the tray icon in three steps tied together by ids: the menu items, the menu that lists
 * them and the icon that names the menu. The first step to fail ends the function with its error
 * text, and the later ones are not tried.
 */
#include "tray/build_tray.hpp"

#include <array>

#include "app/quit.hpp"
#include "tray/icons.hpp"
#include "tray/tray_events.hpp"

namespace kestrune::tray {

namespace {

struct ItemSpec {
    const char* id;
    std::string text;
    bool enabled;
};

}  // namespace

support::Status build_tray(app::App& app) {
    auto& tray = app.platform;
    const std::array<ItemSpec, 6> items = {{
        {"version", "Kestrune " + app.config.version, false},
        {"check-updates", "Check for updates…", true},
        {"open", "Open Kestrune", true},
        {"quit", "Quit Kestrune", true},
        {"timer", "Start timer…", true},
        {"timer-project", "No timer running", false},
    }};
    for (const auto& item : items)
        if (const auto made = tray.create_menu_item(item.id, item.text, item.enabled); !made)
            return support::fail(std::string("setup: menu item '") + item.id + "' failed (" + made.error() + ")");

    using platform::MenuEntry;
    // Each id must be one from items above; the menu's layout follows this list, not the order
    // there.
    const std::vector<MenuEntry> entries = {
        MenuEntry::item("timer"),   MenuEntry::item("timer-project"), MenuEntry::separator(),
        MenuEntry::item("version"), MenuEntry::item("check-updates"), MenuEntry::separator(),
        MenuEntry::item("open"),    MenuEntry::separator(),           MenuEntry::item("quit"),
    };
    if (const auto menu = tray.create_menu(tray_menu_id, entries); !menu)
        return support::fail("setup: tray menu failed (" + menu.error() + ")");

    platform::TrayIconSpec spec;
    spec.id = app::tray_icon_id;
    spec.name = app.config.product_name;
    // A picture that cannot be decoded is no error: spec.icon keeps its default and the icon is
    // still requested, with icon_name set.
    if (auto idle = tray.decode_png(idle_icon_png())) spec.icon = std::move(*idle);
    spec.icon_name = idle_icon_name;
    spec.menu_id = tray_menu_id;
    spec.tooltip = "Kestrune";
    spec.title = "--:--";
    spec.menu_on_left_click = false;
    // Both callbacks hold app by reference, so it must outlive the icon.
    spec.on_menu_event = [&app](const std::string& id) { on_tray_menu_event(app, id); };
    spec.on_icon_event = [&app](const platform::TrayEvent& event) { on_tray_icon_event(app, event); };
    if (const auto icon = tray.create_tray_icon(std::move(spec)); !icon)
        return support::fail("setup: tray icon failed (" + icon.error() + ")");
    return {};
}

}  // namespace kestrune::tray
