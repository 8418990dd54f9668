// The shell's top-level windows: one per label, their state, geometry and events.
#include <windows.h>

#include <dwmapi.h>

#include <algorithm>
#include <cmath>

#include "support/utf16_windows.hpp"
#include "windows/dpi.hpp"
#include "windows/top_windows.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

// The title bar's dark mode (Windows 10 20H1 and later; older versions ignore it).
constexpr DWORD immersive_dark_mode = 20;

LRESULT CALLBACK top_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* platform = reinterpret_cast<WinPlatform*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (platform != nullptr)
        if (const auto answer = platform->top_window_message(window, message, wparam, lparam)) return *answer;
    return ::DefWindowProcW(window, message, wparam, lparam);
}

bool register_top_window_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = top_window_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // The program's icon from its resources (id 1), for the title bar and the taskbar.
    // Shared icons: the system keeps them for the class's life.
    window_class.hIcon = static_cast<HICON>(::LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                         ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON),
                                                         LR_DEFAULTCOLOR | LR_SHARED));
    window_class.hIconSm = static_cast<HICON>(
        ::LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                     ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED));
    window_class.lpszClassName = top_window_class;
    return ::RegisterClassExW(&window_class) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

struct WindowStyles {
    DWORD style = 0;
    DWORD ex_style = 0;
};

WindowStyles styles_of(const platform::WindowConfig& config) {
    WindowStyles out;
    out.style = config.decorations ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU : WS_POPUP;
    if (config.resizable) out.style |= WS_THICKFRAME;
    if (config.decorations && config.minimizable) out.style |= WS_MINIMIZEBOX;
    if (config.decorations && config.maximizable && config.resizable) out.style |= WS_MAXIMIZEBOX;
    // A tool window has no taskbar button.
    if (config.skip_taskbar) out.ex_style |= WS_EX_TOOLWINDOW;
    if (config.always_on_top) out.ex_style |= WS_EX_TOPMOST;
    return out;
}

void apply_dark_title_bar(HWND window) {
    const BOOL dark = TRUE;
    // Refused where the system has no dark title bars: the window keeps the light one.
    (void)::DwmSetWindowAttribute(window, immersive_dark_mode, &dark, sizeof(dark));
}

platform::PhysicalPosition outer_position_of(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return {rect.left, rect.top};
}

platform::PhysicalSize outer_size_of(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return {static_cast<std::uint32_t>(std::max<LONG>(0, rect.right - rect.left)),
            static_cast<std::uint32_t>(std::max<LONG>(0, rect.bottom - rect.top))};
}

platform::PhysicalSize inner_size_of(HWND window) {
    RECT rect{};
    ::GetClientRect(window, &rect);
    return {static_cast<std::uint32_t>(std::max<LONG>(0, rect.right)),
            static_cast<std::uint32_t>(std::max<LONG>(0, rect.bottom))};
}

}  // namespace

void WinPlatform::create_windows() {
    if (!register_top_window_class()) {
        log("windows: the window class was refused (" + support::windows_error_text(::GetLastError()) + ")");
        return;
    }
    for (const auto& config : config_.windows) (void)create_window(config);
}

std::shared_ptr<WindowRecord> WinPlatform::create_window(const platform::WindowConfig& config) {
    auto record = std::make_shared<WindowRecord>();
    record->config = config;
    record->always_on_top = config.always_on_top;
    const WindowStyles styles = styles_of(config);
    const std::wstring title = support::utf8_to_wide(config.title);
    // Created at the system's scale first, then sized for the monitor it lands on.
    const ScaledSize first = outer_size_for(config, styles.style, styles.ex_style, system_dpi());
    HWND window =
        ::CreateWindowExW(styles.ex_style, top_window_class, title.c_str(), styles.style, CW_USEDEFAULT, CW_USEDEFAULT,
                          first.width, first.height, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (window == nullptr) {
        log("windows: the window \"" + config.label + "\" could not be made (" +
            support::windows_error_text(::GetLastError()) + ")");
        return nullptr;
    }
    record->window.reset(window);
    if (!config.closable)
        if (HMENU menu = ::GetSystemMenu(window, FALSE)) ::EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (config.dark_theme || dark_windows_) apply_dark_title_bar(window);
    const ScaledSize scaled = outer_size_for(config, styles.style, styles.ex_style, ::GetDpiForWindow(window));
    ::SetWindowPos(window, nullptr, 0, 0, scaled.width, scaled.height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    windows_[config.label] = record;
    // Its page, or where the runtime is missing the answer saying so, fills the window.
    attach_webview(config.label, window);

    const bool skip_restore = std::ranges::find(skip_initial_restore_, config.label) != skip_initial_restore_.end();
    if (!skip_restore) restore_window_state(*record);
    if (config.visible) {
        const bool maximized = config.maximized || (record->remembered && record->remembered->maximized);
        ::ShowWindow(window, maximized ? SW_SHOWMAXIMIZED : (config.focus ? SW_SHOW : SW_SHOWNOACTIVATE));
        if (config.focus) ::SetForegroundWindow(window);
        record->shown_once = true;
    }
    return record;
}

std::shared_ptr<WindowRecord> WinPlatform::find(const std::string& label) const {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<WindowRecord> WinPlatform::find(HWND window) const {
    for (const auto& [label, record] : windows_)
        if (record->window.get() == window) return record;
    return nullptr;
}

void WinPlatform::forget_window(HWND window) {
    const auto record = find(window);
    if (!record) return;
    if (record->remembered && !exiting_) save_window_state();
    // The system is destroying the window: the owner lets go without destroying it again.
    (void)record->window.release();
    windows_.erase(record->config.label);
    if (windows_.empty() && !exiting_) windows::post_to_main([this] { on_last_window_gone(); });
}

void WinPlatform::on_last_window_gone() {
    if (exiting_) return;
    const auto reply = hooks_.run_event ? hooks_.run_event({platform::RunEventKind::ExitRequested, std::nullopt})
                                        : platform::RunEventReply::Proceed;
    if (reply == platform::RunEventReply::PreventExit) return;
    finish_exit(0);
}

void WinPlatform::deliver(const std::shared_ptr<WindowRecord>& record, const platform::WindowEvent& event) {
    // A copy: the handler may replace itself while it runs.
    const platform::WindowEventHandler handler = record->handler;
    if (handler) (void)handler(event);
}

void WinPlatform::report_geometry(const std::shared_ptr<WindowRecord>& record) {
    HWND window = record->window.get();
    if (window == nullptr) return;
    const auto position = outer_position_of(window);
    const auto size = inner_size_of(window);
    if (record->reported_position != position) {
        record->reported_position = position;
        deliver(record, {platform::WindowEventKind::Moved, position, {}});
    }
    if (record->reported_size != size) {
        record->reported_size = size;
        deliver(record, {platform::WindowEventKind::Resized, {}, size});
    }
    note_geometry(*record);
}

std::optional<LRESULT> WinPlatform::top_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE: {
            const auto record = find(window);
            if (record && record->handler &&
                record->handler({platform::WindowEventKind::CloseRequested, {}, {}}) ==
                    platform::WindowEventReply::CancelClose)
                return 0;
            return std::nullopt;  // DefWindowProc destroys the window
        }
        case WM_DESTROY:
            if (const auto record = find(window)) deliver(record, {platform::WindowEventKind::Destroyed, {}, {}});
            forget_window(window);
            return 0;
        case WM_WINDOWPOSCHANGED:
            if (const auto record = find(window)) {
                if (::IsWindowVisible(window) != FALSE) record->shown_once = true;
                // Not while minimized: the system parks the window off-screen then.
                if (::IsIconic(window) == FALSE) report_geometry(record);
            }
            return std::nullopt;
        case WM_SHOWWINDOW:
            // Hidden by ShowWindow (lparam 0), not minimized or covered by another window.
            if (wparam == FALSE && lparam == 0)
                if (const auto record = find(window)) deliver(record, {platform::WindowEventKind::Hidden, {}, {}});
            return std::nullopt;
        case WM_ACTIVATE:
            if (const auto record = find(window))
                deliver(record, {LOWORD(wparam) == WA_INACTIVE ? platform::WindowEventKind::Unfocused
                                                               : platform::WindowEventKind::Focused,
                                 {},
                                 {}});
            return std::nullopt;
        case WM_GETMINMAXINFO:
            if (const auto record = find(window)) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                const ScaledSize least = outer_size_for_inner(
                    record->config.min_width, record->config.min_height,
                    static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)),
                    static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)), ::GetDpiForWindow(window));
                if (record->config.min_width > 0) info->ptMinTrackSize.x = least.width;
                if (record->config.min_height > 0) info->ptMinTrackSize.y = least.height;
                return 0;
            }
            return std::nullopt;
        case WM_DPICHANGED: {
            // The system's suggestion keeps the window's logical size on the new monitor.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_TIMER:
            if (wparam == window_state_timer) {
                ::KillTimer(window, window_state_timer);
                save_window_state();
                return 0;
            }
            return std::nullopt;
        default: return std::nullopt;
    }
}

bool WinPlatform::has_window(const std::string& label) {
    return invoke_on_main([&] { return find(label) != nullptr; });
}

std::vector<std::string> WinPlatform::window_labels() {
    return invoke_on_main([&] {
        std::vector<std::string> labels;
        // In creation order, as the configuration lists them.
        for (const auto& config : config_.windows)
            if (windows_.contains(config.label)) labels.push_back(config.label);
        return labels;
    });
}

support::Status WinPlatform::show(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Status {
        ::ShowWindow(record.window.get(), ::IsIconic(record.window.get()) != FALSE ? SW_RESTORE : SW_SHOW);
        record.shown_once = true;
        return {};
    });
}

support::Status WinPlatform::hide(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Status {
        ::ShowWindow(record.window.get(), SW_HIDE);
        return {};
    });
}

support::Status WinPlatform::focus(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Status {
        HWND window = record.window.get();
        if (::IsIconic(window) != FALSE)
            ::ShowWindow(window, SW_RESTORE);
        else if (::IsWindowVisible(window) == FALSE)
            ::ShowWindow(window, SW_SHOW);
        record.shown_once = true;
        // Windows lets a program take the foreground only when the user's last
        // input went to it, or when the foreground's owner allowed it (a second
        // start does); otherwise the taskbar button flashes instead.
        if (::SetForegroundWindow(window) == FALSE) {
            FLASHWINFO flash{sizeof(flash), window, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
            ::FlashWindowEx(&flash);
        }
        return {};
    });
}

support::Status WinPlatform::minimize(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Status {
        ::ShowWindow(record.window.get(), SW_MINIMIZE);
        return {};
    });
}

support::Status WinPlatform::unminimize(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Status {
        if (::IsIconic(record.window.get()) != FALSE) ::ShowWindow(record.window.get(), SW_RESTORE);
        return {};
    });
}

support::Result<bool> WinPlatform::is_visible(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Result<bool> {
        return ::IsWindowVisible(record.window.get()) != FALSE;
    });
}

support::Result<bool> WinPlatform::is_minimized(const std::string& label) {
    return on_window(
        label, [](WindowRecord& record) -> support::Result<bool> { return ::IsIconic(record.window.get()) != FALSE; });
}

support::Status WinPlatform::set_always_on_top(const std::string& label, bool on_top) {
    return on_window(label, [on_top](WindowRecord& record) -> support::Status {
        if (::SetWindowPos(record.window.get(), on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE) == FALSE)
            return support::fail("the window could not be put " + std::string(on_top ? "above" : "among") +
                                 " the others (" + support::windows_error_text(::GetLastError()) + ")");
        record.always_on_top = on_top;
        return {};
    });
}

support::Result<platform::PhysicalPosition> WinPlatform::outer_position(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Result<platform::PhysicalPosition> {
        return outer_position_of(record.window.get());
    });
}

support::Result<platform::PhysicalSize> WinPlatform::outer_size(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Result<platform::PhysicalSize> {
        return outer_size_of(record.window.get());
    });
}

support::Status WinPlatform::set_position(const std::string& label, platform::PhysicalPosition position) {
    return on_window(label, [position](WindowRecord& record) -> support::Status {
        if (::SetWindowPos(record.window.get(), nullptr, position.x, position.y, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) == FALSE)
            return support::fail("the window could not be moved (" + support::windows_error_text(::GetLastError()) +
                                 ")");
        return {};
    });
}

support::Status WinPlatform::set_size(const std::string& label, platform::PhysicalSize size) {
    return on_window(label, [size](WindowRecord& record) -> support::Status {
        if (::SetWindowPos(record.window.get(), nullptr, 0, 0, static_cast<int>(size.width),
                           static_cast<int>(size.height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) == FALSE)
            return support::fail("the window could not be resized (" + support::windows_error_text(::GetLastError()) +
                                 ")");
        return {};
    });
}

support::Status WinPlatform::on_window_event(const std::string& label, platform::WindowEventHandler handler) {
    return on_window(label, [&handler](WindowRecord& record) -> support::Status {
        record.handler = std::move(handler);
        return {};
    });
}

support::Status WinPlatform::set_dark_theme() {
    return invoke_on_main([this]() -> support::Status {
        dark_windows_ = true;
        for (const auto& [label, record] : windows_)
            if (record->window) {
                apply_dark_title_bar(record->window.get());
                ::InvalidateRect(record->window.get(), nullptr, TRUE);
            }
        return {};
    });
}

}  // namespace kestrune::windows
