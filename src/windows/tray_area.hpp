// The notification-area icons, their menus and images, and the balloon of a
// notification. The icons belong to a hidden top-level window of their own:
// a message-only window neither hears the taskbar's broadcast that Explorer
// started anew nor can come to the foreground, which the menu needs.
#pragma once

#include <windows.h>

#include <wincodec.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/tray.hpp"
#include "support/result.hpp"
#include "windows/handles.hpp"

namespace kestrune::windows {

// The message the icons send their mouse and balloon events with (to the tray window).
inline constexpr UINT tray_callback_message = WM_APP + 2;

struct TrayArea {
    TrayArea() = default;
    ~TrayArea();  // takes shown icons out of the notification area
    TrayArea(const TrayArea&) = delete;
    TrayArea& operator=(const TrayArea&) = delete;

    // Any thread, under `mutex`, held only to copy or replace: the ids of
    // the icons made so far, and the latest image a worker set that the main
    // thread has not shown yet (a busy main thread shows the latest once).
    struct PendingImage {
        std::string id;
        platform::RgbaImage image;
    };
    std::mutex mutex;
    std::set<std::string> icon_ids;
    std::optional<PendingImage> pending_image;

    // Main thread only from here.
    struct MenuItem {
        std::string text;
        bool enabled = true;
        UINT command = 0;  // the item's id in every menu it is in (never 0)
    };
    std::map<std::string, MenuItem> items;
    UINT next_command = 1;
    std::map<std::string, UniqueMenu> menus;

    struct Icon {
        UINT uid = 0;  // Shell_NotifyIconW's uID on the tray window
        std::string menu_id;
        std::string tooltip;
        UniqueIcon image;
        bool menu_on_left_click = false;
        bool visible = true;  // what the program asked for
        bool shown = false;   // the notification area took it (NIM_ADD succeeded) and still has it
        std::function<void(const std::string&)> on_menu_event;
        std::function<void(const platform::TrayEvent&)> on_icon_event;
    };
    std::map<std::string, Icon> icons;
    UINT next_uid = 1;

    UniqueWindow window;       // the hidden tray window
    UINT taskbar_created = 0;  // the registered "TaskbarCreated" message
    UniqueIcon program_icon;   // the executable's own icon, for balloons

    // The notification the balloon shows, until it is clicked, replaced or withdrawn.
    struct Balloon {
        std::string notification_id;
        std::string action_id;  // what a click reports
        std::string icon_id;    // the icon it came from
    };
    std::optional<Balloon> balloon;

    // PNG decoding: COM on the main thread (apartment-threaded) and WIC's factory.
    bool com_initialised = false;
    ComPtr<IWICImagingFactory> imaging;
};

// The tray window's side of the notification area (tray_icons.cpp). Main thread.
// The window, made on first use; `procedure` gets its messages with `owner`
// as the window's user data.
bool ensure_tray_window(TrayArea& area, WNDPROC procedure, void* owner);
// NIM_ADD with version 4, then the icon's `shown` says whether it was taken.
bool add_notify_icon(TrayArea& area, TrayArea::Icon& icon);
// NIM_DELETE when shown.
void delete_notify_icon(TrayArea& area, TrayArea::Icon& icon);
// NIM_MODIFY of the icon's image and tooltip; true when taken (or nothing is shown).
bool modify_notify_icon(TrayArea& area, const TrayArea::Icon& icon);
// The icon's rectangle on screen; only the anchor point when the shell cannot tell.
platform::Rect notify_icon_rect(const TrayArea& area, const TrayArea::Icon& icon, POINT anchor);
// The image as a notification-area icon, at the size the notification area
// draws icons (a small icon at the system's DPI).
support::Result<UniqueIcon> notify_icon_image(const platform::RgbaImage& image);
// The executable's own icon (the system's application icon when it has none).
HICON program_icon(TrayArea& area);

}  // namespace kestrune::windows
