// The windows' remembered geometry, in ".window-state.json": each window's
// outer position, outer size and maximized state, saved a moment after moves
// and resizes and at exit, applied when the window is made (except for the
// windows told not to).
#include <windows.h>

#include <algorithm>

#include "app/window_state.hpp"
#include "windows/top_windows.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

constexpr UINT save_delay_ms = 500;

// A spot left over from a screen that is gone is not applied: the system places the window instead.
bool on_some_monitor(const app::WindowGeometry& saved) {
    const POINT top_middle{static_cast<LONG>(saved.x + static_cast<std::int32_t>(saved.width / 2)), saved.y + 12};
    return ::MonitorFromPoint(top_middle, MONITOR_DEFAULTTONULL) != nullptr;
}

}  // namespace

void WinPlatform::restore_window_state(WindowRecord& record) {
    const auto dir = config_dir();
    if (!dir) return;
    const auto states = app::read_window_states(*dir);
    const auto it = states.find(record.config.label);
    if (it == states.end()) return;
    const app::WindowGeometry saved = it->second;
    if (saved.width == 0 || saved.height == 0) return;
    record.remembered = saved;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!on_some_monitor(saved)) flags |= SWP_NOMOVE;
    // The minimum size holds (WM_GETMINMAXINFO) whatever the file says.
    ::SetWindowPos(record.window.get(), nullptr, saved.x, saved.y, static_cast<int>(saved.width),
                   static_cast<int>(saved.height), flags);
}

void WinPlatform::note_geometry(WindowRecord& record) {
    HWND window = record.window.get();
    if (window == nullptr || exiting_ || !record.shown_once || ::IsWindowVisible(window) == FALSE) return;
    if (::IsIconic(window) != FALSE) return;
    // The rectangle is the one the window has when neither maximized nor
    // minimized, so that un-maximizing after a restart returns to it.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    RECT normal{};
    if (::GetWindowPlacement(window, &placement) != FALSE && (placement.flags & WPF_ASYNCWINDOWPLACEMENT) == 0)
        normal = placement.rcNormalPosition;
    if (::IsZoomed(window) == FALSE || (normal.right - normal.left) <= 0) ::GetWindowRect(window, &normal);
    // rcNormalPosition is in work-area coordinates for windows that are not tool windows.
    if (::IsZoomed(window) != FALSE && (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info) != FALSE)
            ::OffsetRect(&normal, info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top);
    }
    const app::WindowGeometry geometry{
        normal.left, normal.top, static_cast<std::uint32_t>(std::max<LONG>(0, normal.right - normal.left)),
        static_cast<std::uint32_t>(std::max<LONG>(0, normal.bottom - normal.top)), ::IsZoomed(window) != FALSE};
    if (record.remembered == geometry) return;
    record.remembered = geometry;
    schedule_state_save(record);
}

void WinPlatform::schedule_state_save(WindowRecord& record) {
    // Setting the timer again starts its delay anew.
    ::SetTimer(record.window.get(), window_state_timer, save_delay_ms, nullptr);
}

void WinPlatform::save_window_state() {
    app::WindowStates updates;
    for (const auto& [label, record] : windows_) {
        if (record->window) ::KillTimer(record->window.get(), window_state_timer);
        if (const auto& remembered = record->remembered) updates[label] = *remembered;
    }
    if (updates.empty()) return;
    const auto dir = config_dir();
    if (!dir) return;
    (void)app::merge_window_states(*dir, updates);  // a failed save keeps the old file
}

}  // namespace kestrune::windows
