// The notification-area icon and its menu.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.hpp"
#include "support/result.hpp"

namespace kestrune::platform {

enum class MouseButton { Left, Right, Middle };
enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayEvent {
    TrayEventKind kind = TrayEventKind::Click;
    MouseButton button = MouseButton::Left;
    bool button_up = true;  // clicks are reported when the button goes up
    Rect rect;              // the icon's rectangle; zero size where only a point is known
};

// One entry of a menu: an item id, or a separator when empty.
struct MenuEntry {
    std::optional<std::string> item_id;
    static MenuEntry item(std::string id) { return {std::move(id)}; }
    static MenuEntry separator() { return {}; }
};

struct TrayIconSpec {
    std::string id;
    std::string name;  // the program's name, for panels that list icons by name
    std::optional<RgbaImage> icon;
    // A themed icon shown in the image's place by trays that take one (panels
    // recolour a symbolic icon to their own foreground); empty: the image only.
    std::string icon_name;
    std::string menu_id;
    std::string tooltip;
    std::string title;  // the live text beside the icon (the clock); trays without one ignore it
    bool menu_on_left_click = false;
    std::function<void(const std::string& item_id)> on_menu_event;
    std::function<void(const TrayEvent&)> on_icon_event;
};

class Tray {
public:
    virtual ~Tray() = default;

    virtual support::Status create_menu_item(const std::string& id, const std::string& text, bool enabled) = 0;
    virtual support::Status set_menu_item_text(const std::string& id, const std::string& text) = 0;
    virtual support::Status create_menu(const std::string& menu_id, const std::vector<MenuEntry>& entries) = 0;

    virtual support::Status create_tray_icon(TrayIconSpec spec) = 0;
    // Whether the icon was created; from a record the backend keeps, with no
    // work on the main thread (the display loop asks every second).
    virtual bool has_tray_icon(const std::string& id) = 0;
    virtual support::Status set_tray_title(const std::string& id, const std::string& title) = 0;
    virtual support::Status set_tray_tooltip(const std::string& id, const std::string& tooltip) = 0;
    // The image, and the themed icon shown in its place where a tray takes one ("" for none).
    virtual support::Status set_tray_icon(const std::string& id, const RgbaImage& icon,
                                          const std::string& icon_name) = 0;
    virtual support::Status set_tray_visible(const std::string& id, bool visible) = 0;
    // Whether a tray on the desktop shows the icon right now: a panel hosts it,
    // not merely that it was built. Fails when there is no such icon.
    virtual support::Result<bool> is_tray_icon_shown(const std::string& id) = 0;

    virtual support::Result<RgbaImage> decode_png(const std::vector<std::uint8_t>& png) = 0;
};

}  // namespace kestrune::platform
