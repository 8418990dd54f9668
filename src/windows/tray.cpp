// The notification-area icon, its menu and its images. Every icon belongs to
// the hidden tray window (tray_area.hpp); its events come back through
// tray_window_procedure as version-4 notifications: the event in the low word
// of lParam, the icon in its high word, the anchor point in wParam.
//
// The title (the live text beside the icon elsewhere) has no place in the
// Windows notification area, which shows an image only: it is taken and
// dropped, and the tooltip carries the clock instead.
#include <windows.h>

#include <shellapi.h>
#include <windowsx.h>

#include "support/utf16_windows.hpp"
#include "windows/icon_image.hpp"
#include "windows/png_image.hpp"
#include "windows/tray_area.hpp"
#include "windows/tray_menu.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

constexpr const char* no_such_icon = "no such tray icon";

support::Status no_menu_item(const std::string& id) { return support::fail("no menu item '" + id + "'"); }

TrayArea::Icon* icon_by_uid(TrayArea& area, UINT uid, std::string* id_out) {
    for (auto& [id, icon] : area.icons)
        if (icon.uid == uid) {
            if (id_out != nullptr) *id_out = id;
            return &icon;
        }
    return nullptr;
}

}  // namespace

LRESULT CALLBACK WinPlatform::tray_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // The icons' window lives as long as the program: a WM_CLOSE sent to
    // every top-level window does not take it (and the icons' events) away.
    if (message == WM_CLOSE) return 0;
    auto* platform = reinterpret_cast<WinPlatform*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (platform != nullptr)
        if (const auto answer = platform->tray_message(message, wparam, lparam)) return *answer;
    return ::DefWindowProcW(window, message, wparam, lparam);
}

support::Status WinPlatform::create_menu_item(const std::string& id, const std::string& text, bool enabled) {
    return invoke_on_main([&]() -> support::Status {
        auto& items = tray_->items;
        if (const auto found = items.find(id); found != items.end()) {
            found->second.text = text;
            found->second.enabled = enabled;
            return {};
        }
        items[id] = TrayArea::MenuItem{text, enabled, tray_->next_command++};
        return {};
    });
}

support::Status WinPlatform::set_menu_item_text(const std::string& id, const std::string& text) {
    return invoke_on_main([&]() -> support::Status {
        const auto found = tray_->items.find(id);
        if (found == tray_->items.end()) return no_menu_item(id);
        found->second.text = text;
        for (const auto& [menu_id, menu] : tray_->menus) (void)set_menu_text(menu.get(), found->second.command, text);
        return {};
    });
}

support::Status WinPlatform::create_menu(const std::string& menu_id, const std::vector<platform::MenuEntry>& entries) {
    return invoke_on_main([&]() -> support::Status {
        auto menu = build_menu(tray_->items, entries);
        if (!menu) return support::fail(menu.error());
        tray_->menus[menu_id] = std::move(*menu);
        return {};
    });
}

support::Status WinPlatform::create_tray_icon(platform::TrayIconSpec spec) {
    return invoke_on_main([&]() -> support::Status {
        if (!spec.menu_id.empty() && !tray_->menus.contains(spec.menu_id))
            return support::fail("no menu '" + spec.menu_id + "'");
        TrayArea::Icon icon;
        if (spec.icon) {
            auto image = notify_icon_image(*spec.icon);
            if (!image) return support::fail(image.error());
            icon.image = std::move(*image);
        }
        if (!ensure_tray_window(*tray_, &WinPlatform::tray_window_procedure, this))
            return support::fail("the tray window could not be made (" + support::windows_error_text(::GetLastError()) +
                                 ")");
        icon.menu_id = spec.menu_id;
        icon.tooltip = spec.tooltip;
        icon.menu_on_left_click = spec.menu_on_left_click;
        icon.on_menu_event = std::move(spec.on_menu_event);
        icon.on_icon_event = std::move(spec.on_icon_event);
        // A second icon of the same id takes the first one's place.
        if (const auto old = tray_->icons.find(spec.id); old != tray_->icons.end()) {
            icon.uid = old->second.uid;
            delete_notify_icon(*tray_, old->second);
            tray_->icons.erase(old);
        } else {
            icon.uid = tray_->next_uid++;
        }
        // Refused (no taskbar yet, as at a login's very start): the icon is
        // kept and added when the taskbar announces itself.
        (void)add_notify_icon(*tray_, icon);
        tray_->icons[spec.id] = std::move(icon);
        std::lock_guard lock(tray_->mutex);
        tray_->icon_ids.insert(spec.id);
        return {};
    });
}

// From the ids made so far (icons are never removed): the display loop asks
// every second, and this needs no round trip to the main thread.
bool WinPlatform::has_tray_icon(const std::string& id) {
    std::lock_guard lock(tray_->mutex);
    return tray_->icon_ids.contains(id);
}

support::Status WinPlatform::set_tray_title(const std::string& id, const std::string& title) {
    (void)title;  // no place for it next to a Windows notification-area icon
    if (!has_tray_icon(id)) return support::fail(no_such_icon);
    return {};
}

support::Status WinPlatform::set_tray_tooltip(const std::string& id, const std::string& tooltip) {
    return invoke_on_main([&]() -> support::Status {
        const auto found = tray_->icons.find(id);
        if (found == tray_->icons.end()) return support::fail(no_such_icon);
        found->second.tooltip = tooltip;
        if (!modify_notify_icon(*tray_, found->second))
            return support::fail("the notification area refused the tooltip");
        return {};
    });
}

// Not waited for from a worker: the display loop sets a frame every second
// while a timer runs and drops failures. A post on its way takes the latest
// image instead of its own, so a busy main thread shows the latest frame
// once, not every frame it missed. Only an icon never made fails here. The
// themed icon name has no meaning on Windows.
support::Status WinPlatform::set_tray_icon(const std::string& id, const platform::RgbaImage& icon,
                                           const std::string& icon_name) {
    (void)icon_name;
    if (auto checked = check_icon_image(icon); !checked) return checked;
    bool posted = false;
    {
        std::lock_guard lock(tray_->mutex);
        if (!tray_->icon_ids.contains(id)) return support::fail(no_such_icon);
        posted = tray_->pending_image.has_value();
        tray_->pending_image = TrayArea::PendingImage{id, icon};
    }
    if (is_main_thread())
        show_pending_tray_image();  // at once, and a post still on its way finds nothing
    else if (!posted)
        windows::post_to_main([this] { show_pending_tray_image(); });
    return {};
}

void WinPlatform::show_pending_tray_image() {
    std::optional<TrayArea::PendingImage> pending;
    {
        std::lock_guard lock(tray_->mutex);
        pending.swap(tray_->pending_image);
    }
    if (!pending) return;
    const auto found = tray_->icons.find(pending->id);
    if (found == tray_->icons.end()) return;
    auto image = notify_icon_image(pending->image);
    if (!image) return;
    // The new image is set before the old one goes.
    UniqueIcon old = std::move(found->second.image);
    found->second.image = std::move(*image);
    (void)modify_notify_icon(*tray_, found->second);
}

support::Status WinPlatform::set_tray_visible(const std::string& id, bool visible) {
    return invoke_on_main([&]() -> support::Status {
        const auto found = tray_->icons.find(id);
        if (found == tray_->icons.end()) return support::fail(no_such_icon);
        auto& icon = found->second;
        icon.visible = visible;
        if (!visible) {
            delete_notify_icon(*tray_, icon);
        } else if (!icon.shown && !add_notify_icon(*tray_, icon)) {
            return support::fail("the notification area refused the icon");
        }
        return {};
    });
}

support::Result<bool> WinPlatform::is_tray_icon_shown(const std::string& id) {
    return invoke_on_main([&]() -> support::Result<bool> {
        const auto found = tray_->icons.find(id);
        if (found == tray_->icons.end()) return support::fail(no_such_icon);
        return found->second.shown;
    });
}

support::Result<platform::RgbaImage> WinPlatform::decode_png(const std::vector<std::uint8_t>& png) {
    return invoke_on_main([&]() -> support::Result<platform::RgbaImage> {
        if (!tray_->com_initialised) {
            const HRESULT started = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            // Already started in another mode still lets WIC work; only a success is ours to undo.
            if (SUCCEEDED(started))
                tray_->com_initialised = true;
            else if (started != RPC_E_CHANGED_MODE)
                return support::fail("COM could not be started (" +
                                     support::windows_error_text(static_cast<unsigned long>(started)) + ")");
        }
        if (!tray_->imaging) {
            auto factory = make_imaging_factory();
            if (!factory) return support::fail(factory.error());
            tray_->imaging = std::move(*factory);
        }
        return decode_png_image(*tray_->imaging.get(), png);
    });
}

void WinPlatform::hide_tray_icons() {
    for (auto& [id, icon] : tray_->icons) {
        icon.visible = false;
        delete_notify_icon(*tray_, icon);
    }
}

void WinPlatform::tray_icon_event(UINT event, UINT uid, POINT anchor) {
    std::string id;
    TrayArea::Icon* icon = icon_by_uid(*tray_, uid, &id);
    if (icon == nullptr) return;
    platform::TrayEvent tray_event;
    tray_event.rect = notify_icon_rect(*tray_, *icon, anchor);
    bool report = true;
    switch (event) {
        case WM_LBUTTONDOWN: tray_event.button_up = false; break;
        case WM_LBUTTONUP:
        case NIN_KEYSELECT: break;  // Enter or Space on the focused icon is its click
        case WM_RBUTTONDOWN:
            tray_event.button = platform::MouseButton::Right;
            tray_event.button_up = false;
            break;
        case WM_RBUTTONUP: tray_event.button = platform::MouseButton::Right; break;
        case WM_MBUTTONDOWN:
            tray_event.button = platform::MouseButton::Middle;
            tray_event.button_up = false;
            break;
        case WM_MBUTTONUP: tray_event.button = platform::MouseButton::Middle; break;
        case WM_LBUTTONDBLCLK: tray_event.kind = platform::TrayEventKind::DoubleClick; break;
        case WM_MOUSEMOVE: tray_event.kind = platform::TrayEventKind::Move; break;
        default: report = false;
    }
    const bool left_click = event == WM_LBUTTONUP || event == NIN_KEYSELECT;
    const bool menu = icon->menu_on_left_click && left_click;
    // A copy: the handler may replace the icon, and its record with it.
    if (report && icon->on_icon_event) {
        const auto handler = icon->on_icon_event;
        handler(tray_event);
    }
    if (menu) show_tray_menu(id, anchor);
}

void WinPlatform::show_tray_menu(const std::string& icon_id, POINT anchor) {
    const auto icon = tray_->icons.find(icon_id);
    if (icon == tray_->icons.end()) return;
    const auto menu = tray_->menus.find(icon->second.menu_id);
    if (menu == tray_->menus.end()) return;
    const auto on_menu_event = icon->second.on_menu_event;
    // The menu closes on a click elsewhere only when its window is in the
    // foreground, and the message after it lets the menu go for good.
    ::SetForegroundWindow(tray_->window.get());
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN;
    flags |= ::GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const UINT command = static_cast<UINT>(
        ::TrackPopupMenuEx(menu->second.get(), flags, anchor.x, anchor.y, tray_->window.get(), nullptr));
    ::PostMessageW(tray_->window.get(), WM_NULL, 0, 0);
    if (command == 0 || !on_menu_event) return;
    for (const auto& [item_id, item] : tray_->items)
        if (item.command == command) {
            const std::string chosen = item_id;  // the handler may change the items
            on_menu_event(chosen);
            return;
        }
}

std::optional<LRESULT> WinPlatform::tray_message(UINT message, WPARAM wparam, LPARAM lparam) {
    if (tray_->taskbar_created != 0 && message == tray_->taskbar_created) {
        // Explorer started anew: the icons it had are gone; the visible ones come back.
        for (auto& [id, icon] : tray_->icons) {
            icon.shown = false;
            if (icon.visible) (void)add_notify_icon(*tray_, icon);
        }
        return 0;
    }
    if (message != tray_callback_message) return std::nullopt;
    const UINT event = LOWORD(lparam);
    const UINT uid = HIWORD(lparam);
    const POINT anchor{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)};
    switch (event) {
        case NIN_BALLOONUSERCLICK: balloon_clicked(); break;
        case WM_CONTEXTMENU: {
            std::string id;
            if (icon_by_uid(*tray_, uid, &id) != nullptr) show_tray_menu(id, anchor);
            break;
        }
        default: tray_icon_event(event, uid, anchor);
    }
    return 0;
}

}  // namespace kestrune::windows
