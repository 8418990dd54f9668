// One top-level window of the shell and what it keeps (main thread only).
#pragma once

#include <windows.h>

#include <optional>

#include "app/window_state.hpp"
#include "platform/shell.hpp"
#include "platform/window_shell.hpp"
#include "windows/handles.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

struct WindowRecord {
    platform::WindowConfig config;
    UniqueWindow window;
    platform::WindowEventHandler handler;
    bool always_on_top = false;
    bool shown_once = false;
    // The last geometry reported to the handler, so that each change is reported once.
    std::optional<platform::PhysicalPosition> reported_position;
    std::optional<platform::PhysicalSize> reported_size;
    // The normal (not minimized, not maximized) outer rectangle, for the window-state file.
    std::optional<app::WindowGeometry> remembered;
};

// The window class of the shell's top-level windows.
inline constexpr const wchar_t* top_window_class = L"KestruneWindow";

// The timer on a top-level window that saves the window-state file a moment after a move or resize.
inline constexpr UINT_PTR window_state_timer = 1;

// The window's record is complete here, where the operations on windows use it.
template <typename Fn>
auto WinPlatform::on_window(const std::string& label, Fn fn) -> std::invoke_result_t<Fn&, WindowRecord&> {
    return invoke_on_main([this, &label, &fn]() -> std::invoke_result_t<Fn&, WindowRecord&> {
        const auto record = find(label);
        if (!record || !record->window) return std::unexpected("no window labelled \"" + label + "\"");
        return fn(*record);
    });
}

}  // namespace kestrune::windows
