// The notification-area calls of the tray window: adding, changing and
// removing its icons, and where an icon is on screen.
#include <windows.h>

#include <shellapi.h>

#include "support/utf16_windows.hpp"
#include "windows/dpi.hpp"
#include "windows/icon_image.hpp"
#include "windows/notify_text.hpp"
#include "windows/tray_area.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

constexpr const wchar_t* tray_window_class = L"KestruneTrayWindow";

NOTIFYICONDATAW notify_data(const TrayArea& area, const TrayArea::Icon& icon) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = area.window.get();
    data.uID = icon.uid;
    return data;
}

void fill_look(NOTIFYICONDATAW& data, const TrayArea::Icon& icon) {
    data.uFlags |= NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.hIcon = icon.image ? icon.image.get() : ::LoadIconW(nullptr, IDI_APPLICATION);
    const std::wstring tip = fit_text(icon.tooltip, tooltip_capacity);
    tip.copy(data.szTip, tooltip_capacity - 1);
}

}  // namespace

TrayArea::~TrayArea() {
    for (auto& [id, icon] : icons) delete_notify_icon(*this, icon);
    window.reset();
    imaging.reset();
    if (com_initialised) ::CoUninitialize();
}

bool ensure_tray_window(TrayArea& area, WNDPROC procedure, void* owner) {
    if (area.window) return true;
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = tray_window_class;
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // Never shown; a tool window so that nothing lists it.
    area.window.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, tray_window_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                        nullptr, instance, owner));
    if (!area.window) return false;
    area.taskbar_created = ::RegisterWindowMessageW(L"TaskbarCreated");
    // An elevated copy still hears a restarted Explorer.
    if (area.taskbar_created != 0)
        (void)::ChangeWindowMessageFilterEx(area.window.get(), area.taskbar_created, MSGFLT_ALLOW, nullptr);
    return true;
}

bool add_notify_icon(TrayArea& area, TrayArea::Icon& icon) {
    NOTIFYICONDATAW data = notify_data(area, icon);
    data.uFlags = NIF_MESSAGE;
    data.uCallbackMessage = tray_callback_message;
    fill_look(data, icon);
    icon.shown = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    if (icon.shown) {
        data.uVersion = NOTIFYICON_VERSION_4;
        (void)::Shell_NotifyIconW(NIM_SETVERSION, &data);
    }
    return icon.shown;
}

void delete_notify_icon(TrayArea& area, TrayArea::Icon& icon) {
    if (!icon.shown) return;
    NOTIFYICONDATAW data = notify_data(area, icon);
    (void)::Shell_NotifyIconW(NIM_DELETE, &data);
    icon.shown = false;
}

bool modify_notify_icon(TrayArea& area, const TrayArea::Icon& icon) {
    if (!icon.shown) return true;
    NOTIFYICONDATAW data = notify_data(area, icon);
    fill_look(data, icon);
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

platform::Rect notify_icon_rect(const TrayArea& area, const TrayArea::Icon& icon, POINT anchor) {
    NOTIFYICONIDENTIFIER identifier{};
    identifier.cbSize = sizeof(identifier);
    identifier.hWnd = area.window.get();
    identifier.uID = icon.uid;
    RECT rect{};
    if (SUCCEEDED(::Shell_NotifyIconGetRect(&identifier, &rect)) && rect.right > rect.left)
        return {static_cast<double>(rect.left), static_cast<double>(rect.top),
                static_cast<double>(rect.right - rect.left), static_cast<double>(rect.bottom - rect.top)};
    return {static_cast<double>(anchor.x), static_cast<double>(anchor.y), 0, 0};
}

support::Result<UniqueIcon> notify_icon_image(const platform::RgbaImage& image) {
    if (auto checked = check_icon_image(image); !checked) return support::fail(checked.error());
    // The notification area would shrink a larger icon itself, with less care.
    const int side = ::GetSystemMetricsForDpi(SM_CXSMICON, system_dpi());
    return icon_from_rgba(shrunk_to_fit(image, side > 0 ? static_cast<std::uint32_t>(side) : image.width));
}

HICON program_icon(TrayArea& area) {
    if (!area.program_icon) {
        auto path = executable_path();
        HICON large = nullptr;
        if (path && ::ExtractIconExW(path->c_str(), 0, &large, nullptr, 1) > 0 && large != nullptr)
            area.program_icon.reset(large);
    }
    return area.program_icon ? area.program_icon.get() : ::LoadIconW(nullptr, IDI_APPLICATION);
}

}  // namespace kestrune::windows
