// The notification-area icon, its menu and its images.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Status WinPlatform::create_menu_item(const std::string& id, const std::string& text, bool enabled) {
    (void)id;
    (void)text;
    (void)enabled;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::set_menu_item_text(const std::string& id, const std::string& text) {
    (void)id;
    (void)text;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::create_menu(const std::string& menu_id, const std::vector<platform::MenuEntry>& entries) {
    (void)menu_id;
    (void)entries;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::create_tray_icon(platform::TrayIconSpec spec) {
    (void)spec;
    return support::fail(std::string(not_built));
}

bool WinPlatform::has_tray_icon(const std::string& id) {
    (void)id;
    return false;
}

support::Status WinPlatform::set_tray_title(const std::string& id, const std::string& title) {
    (void)id;
    (void)title;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::set_tray_tooltip(const std::string& id, const std::string& tooltip) {
    (void)id;
    (void)tooltip;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::set_tray_icon(const std::string& id, const platform::RgbaImage& icon,
                                           const std::string& icon_name) {
    (void)id;
    (void)icon;
    (void)icon_name;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::set_tray_visible(const std::string& id, bool visible) {
    (void)id;
    (void)visible;
    return support::fail(std::string(not_built));
}

support::Result<bool> WinPlatform::is_tray_icon_shown(const std::string& id) {
    (void)id;
    return support::fail(std::string(not_built));
}

support::Result<platform::RgbaImage> WinPlatform::decode_png(const std::vector<std::uint8_t>& png) {
    (void)png;
    return support::fail(std::string(not_built));
}

void WinPlatform::hide_tray_icons() { return; }

std::optional<LRESULT> WinPlatform::tray_message(UINT message, WPARAM wparam, LPARAM lparam) {
    (void)message;
    (void)wparam;
    (void)lparam;
    return std::nullopt;
}

}  // namespace kestrune::windows
