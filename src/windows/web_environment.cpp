// The shared WebView2 environment and each window's controller: one
// environment for the process, made on the main thread when the first
// window's webview is attached, with the web data in the user's local
// application data under the identifier (localStorage and cookies survive
// restarts); then one controller per window, inside a host window of ours
// that fills the window's client area. Where the runtime cannot be had (no
// runtime installed, the environment refused, or no answer in time) every
// window shows the native answer instead (runtime_missing.cpp).
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include "support/utf16_windows.hpp"
#include "windows/com_handler.hpp"
#include "windows/environment_options.hpp"
#include "windows/hresult_text.hpp"
#include "windows/web_shell.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

constexpr const wchar_t* host_class = L"KestruneWebHost";
// The dark windows' colours behind and on the missing-runtime answer.
constexpr COLORREF dark_background = RGB(0x20, 0x20, 0x20);
constexpr COLORREF dark_text = RGB(0xf0, 0xf0, 0xf0);
constexpr UINT_PTR environment_timer = 1;
constexpr UINT_PTR host_subclass_id = 0x6b77;  // the top window's subclass that keeps the host its size
// Read by the runtime itself; run_application has added "--disable-gpu".
constexpr const wchar_t* browser_arguments_variable = L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";

LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* view = reinterpret_cast<WebView*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (view == nullptr || view->platform == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    return view->platform->web_host_message(*view, window, message, wparam, lparam);
}

// Keeps the host window over the whole client area of the top window.
LRESULT CALLBACK top_subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
    if (message == WM_SIZE) {
        auto* host = reinterpret_cast<HWND>(data);
        RECT client{};
        ::GetClientRect(window, &client);
        ::MoveWindow(host, 0, 0, client.right, client.bottom, TRUE);
    }
    if (message == WM_SETFOCUS) ::SetFocus(reinterpret_cast<HWND>(data));
    // A hidden or minimized window's page is told so: the runtime then
    // spares its timers and drawing.
    if (message == WM_SHOWWINDOW || message == WM_SIZE) {
        const bool visible =
            message == WM_SHOWWINDOW ? wparam != FALSE : wparam != SIZE_MINIMIZED && ::IsWindowVisible(window) != FALSE;
        const auto* view =
            reinterpret_cast<const WebView*>(::GetWindowLongPtrW(reinterpret_cast<HWND>(data), GWLP_USERDATA));
        if (view != nullptr && view->controller) (void)view->controller->put_IsVisible(visible ? TRUE : FALSE);
    }
    return ::DefSubclassProc(window, message, wparam, lparam);
}

bool register_host_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = host_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = host_class;
    return ::RegisterClassExW(&window_class) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Where the web data lives: <local application data>\<identifier>\WebView2.
support::Result<std::wstring> user_data_folder(const std::string& identifier) {
    PWSTR local = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
    if (FAILED(result)) {
        if (local != nullptr) ::CoTaskMemFree(local);
        return support::fail("the local application data folder is unknown (" + hresult_text(result) + ")");
    }
    std::wstring folder = local;
    ::CoTaskMemFree(local);
    return folder + L"\\" + support::utf8_to_wide(identifier) + L"\\WebView2";
}

std::wstring environment_value(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

}  // namespace

WebView* WinPlatform::find_view(const std::string& label) const {
    if (!web_) return nullptr;
    const auto it = web_->views.find(label);
    return it == web_->views.end() ? nullptr : it->second.get();
}

void WinPlatform::attach_webview(const std::string& label, HWND window) {
    if (!web_) web_ = std::make_unique<WebShell>();
    if (web_->views.contains(label) || !register_host_class()) return;
    auto view = std::make_unique<WebView>();
    view->platform = this;
    view->label = label;
    view->top = window;
    for (const auto& config : config_.windows)
        if (config.label == label) {
            view->pending_url = config.url;
            view->dark = config.dark_theme;
        }
    // The timer window is never zoomed; the webview's own zoom keys stay off.
    view->zoom_keys = label == "main";
    RECT client{};
    ::GetClientRect(window, &client);
    view->host.reset(::CreateWindowExW(0, host_class, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                                       client.bottom, window, nullptr, ::GetModuleHandleW(nullptr), view.get()));
    if (!view->host) {
        log("web: the page area of window \"" + label + "\" could not be made (" +
            support::windows_error_text(::GetLastError()) + ")");
        return;
    }
    ::SetWindowSubclass(window, top_subclass, host_subclass_id, reinterpret_cast<DWORD_PTR>(view->host.get()));
    committed_.change(label, [](support::CommittedUrl&) {});
    WebView& attached = *view;
    web_->views.emplace(label, std::move(view));

    switch (web_->runtime) {
        case WebShell::Runtime::NotStarted: start_web_environment(); break;
        case WebShell::Runtime::Starting: break;  // its controller comes with the environment
        case WebShell::Runtime::Ready: create_controller(attached); break;
        case WebShell::Runtime::Missing: show_runtime_notice(attached); break;
    }
}

void WinPlatform::start_web_environment() {
    web_->runtime = WebShell::Runtime::Starting;
    // WebView2 wants a single-threaded apartment on the thread of its windows.
    (void)::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    LPWSTR version = nullptr;
    const HRESULT found = ::GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
    const bool have_runtime = SUCCEEDED(found) && version != nullptr;
    if (version != nullptr) ::CoTaskMemFree(version);
    if (!have_runtime) {
        // S_OK with no version: no runtime is installed.
        web_runtime_missing(FAILED(found) ? hresult_text(found) : "no runtime is installed");
        return;
    }
    const auto folder = user_data_folder(config_.identifier);
    if (!folder) {
        web_runtime_missing(folder.error());
        return;
    }
    const auto options = make_environment_options(environment_value(browser_arguments_variable));
    auto completed = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            web_environment_created(result, environment);
            return S_OK;
        });
    const HRESULT started =
        ::CreateCoreWebView2EnvironmentWithOptions(nullptr, folder->c_str(), options.get(), completed.get());
    if (FAILED(started)) {
        web_runtime_missing(hresult_text(started));
        return;
    }
    // The answer may never come (a runtime that does not start): the first
    // host window's timer turns that into the same answer.
    for (const auto& [label, view] : web_->views)
        if (view->host) {
            ::SetTimer(view->host.get(), environment_timer,
                       static_cast<UINT>(std::chrono::milliseconds(web_environment_timeout).count()), nullptr);
            break;
        }
}

void WinPlatform::web_environment_created(HRESULT result, ICoreWebView2Environment* environment) {
    if (!web_ || web_->runtime != WebShell::Runtime::Starting) return;  // too late: the answer is given
    for (const auto& [label, view] : web_->views)
        if (view->host) ::KillTimer(view->host.get(), environment_timer);
    if (FAILED(result) || environment == nullptr) {
        web_runtime_missing(FAILED(result) ? hresult_text(result) : "the runtime gave no environment");
        return;
    }
    web_->environment = ComPtr<ICoreWebView2Environment>::ref(environment);
    web_->runtime = WebShell::Runtime::Ready;
    for (const auto& [label, view] : web_->views) create_controller(*view);
}

void WinPlatform::create_controller(WebView& view) {
    if (!view.host || view.controller || view.creating || view.left_alone || !web_->environment) return;
    const std::string label = view.label;
    auto completed = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [this, label](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
            controller_created(label, result, controller);
            return S_OK;
        });
    view.creating = true;
    if (const HRESULT asked = web_->environment->CreateCoreWebView2Controller(view.host.get(), completed.get());
        FAILED(asked)) {
        view.creating = false;
        log("web: the page of window \"" + label + "\" could not be made (" + hresult_text(asked) + ")");
    }
}

void WinPlatform::controller_created(const std::string& label, HRESULT result, ICoreWebView2Controller* controller) {
    WebView* view = find_view(label);
    if (view == nullptr || exiting_) return;
    view->creating = false;
    if (FAILED(result) || controller == nullptr) {
        log("web: the page of window \"" + label + "\" could not be made (" +
            (FAILED(result) ? hresult_text(result) : std::string("no controller")) + ")");
        return;
    }
    view->controller = ComPtr<ICoreWebView2Controller>::ref(controller);
    if (FAILED(controller->get_CoreWebView2(view->view.put())) || !view->view) {
        view->controller.reset();
        return;
    }
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view->view->get_Settings(settings.put())) && settings) {
        (void)settings->put_AreDevToolsEnabled(FALSE);
        (void)settings->put_AreHostObjectsAllowed(FALSE);
        (void)settings->put_IsWebMessageEnabled(TRUE);
        (void)settings->put_IsStatusBarEnabled(FALSE);
        bool zoom_hotkeys = false;
        for (const auto& config : config_.windows)
            if (config.label == label) zoom_hotkeys = config.zoom_hotkeys;
        (void)settings->put_IsZoomControlEnabled(zoom_hotkeys ? TRUE : FALSE);
    }
    attach_web_bridge(*view);
    attach_web_events(*view);
    layout_web_host(*view);
    (void)view->controller->put_IsVisible(::IsWindowVisible(view->top) != FALSE && ::IsIconic(view->top) == FALSE);
    if (view->pending_zoom) (void)view->controller->put_ZoomFactor(*std::exchange(view->pending_zoom, std::nullopt));
    if (!view->pending_url.empty()) request_load(*view, std::exchange(view->pending_url, std::string()));
}

void WinPlatform::layout_web_host(WebView& view) {
    RECT client{};
    ::GetClientRect(view.host.get(), &client);
    if (view.controller) (void)view.controller->put_Bounds(client);
    if (view.notice) {
        // The sentence in the upper middle, the button under it.
        const int width = client.right - client.left, margin = 24, line = 96, button_width = 280, button_height = 32;
        ::MoveWindow(view.notice.get(), margin, client.bottom / 3 - line / 2, width - 2 * margin, line, TRUE);
        ::MoveWindow(view.download_button.get(), (width - button_width) / 2, client.bottom / 3 + line / 2 + 8,
                     button_width, button_height, TRUE);
    }
}

HBRUSH WinPlatform::background_brush(const WebView& view) {
    if (!view.dark) return ::GetSysColorBrush(COLOR_WINDOW);
    if (!web_->dark_brush) web_->dark_brush.reset(::CreateSolidBrush(dark_background));
    return static_cast<HBRUSH>(web_->dark_brush.get());
}

LRESULT WinPlatform::web_host_message(WebView& view, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE: layout_web_host(view); return 0;
        case WM_SETFOCUS:
            if (view.controller)
                (void)view.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            else if (view.download_button)
                ::SetFocus(view.download_button.get());
            return 0;
        case WM_TIMER:
            if (wparam != environment_timer) break;
            ::KillTimer(window, environment_timer);
            if (web_ && web_->runtime == WebShell::Runtime::Starting)
                web_runtime_missing("the runtime did not answer within " +
                                    std::to_string(web_environment_timeout.count()) + " s");
            return 0;
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lparam) == view.download_button.get() && HIWORD(wparam) == BN_CLICKED) {
                open_runtime_download(view);
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
            ::SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
            if (view.dark) ::SetTextColor(reinterpret_cast<HDC>(wparam), dark_text);
            return reinterpret_cast<LRESULT>(background_brush(view));
        case WM_ERASEBKGND: {
            RECT client{};
            ::GetClientRect(window, &client);
            ::FillRect(reinterpret_cast<HDC>(wparam), &client, background_brush(view));
            return 1;
        }
        case WM_DESTROY: {
            // The window goes, and its children with it: the owners let go
            // without destroying them again, and the page is closed.
            (void)::RemoveWindowSubclass(view.top, top_subclass, host_subclass_id);
            (void)view.host.release();
            (void)view.notice.release();
            (void)view.download_button.release();
            if (view.controller) (void)view.controller->Close();
            view.controller.reset();
            view.view.reset();
            break;
        }
        default: break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestrune::windows
