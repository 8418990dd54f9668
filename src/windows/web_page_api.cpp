// The shell's own page API on Windows: read-only window, webview and
// monitor values as JSON, opening links with the system's handler,
// toggling maximize, the developer tools and printing. The permission check
// has already passed (web_bridge.cpp).
#include <functional>
#include <map>

#include "support/shell_links.hpp"
#include "support/utf16_windows.hpp"
#include "windows/hresult_text.hpp"
#include "windows/web_shell.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

using nlohmann::json;
using Answer = std::expected<json, std::string>;

constexpr const char* unopenable_message = "Only web, mail and phone links can be opened.";

json position_json(long x, long y) { return {{"x", x}, {"y", y}}; }
json size_json(long width, long height) {
    return {{"width", width < 0 ? 0 : width}, {"height", height < 0 ? 0 : height}};
}

json monitor_json(const std::optional<platform::Monitor>& monitor) {
    if (!monitor) return nullptr;
    return {{"name", monitor->name},
            {"position", {{"x", monitor->position.x}, {"y", monitor->position.y}}},
            {"size", {{"width", monitor->size.width}, {"height", monitor->size.height}}},
            {"scaleFactor", monitor->scale_factor}};
}

Answer monitor_answer(const support::Result<std::optional<platform::Monitor>>& result) {
    if (!result) return std::unexpected(result.error());
    return monitor_json(*result);
}

std::optional<double> number_arg(const json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

bool has_style(HWND window, LONG_PTR style) { return (::GetWindowLongPtrW(window, GWL_STYLE) & style) == style; }

double scale_of(HWND window) {
    const UINT dpi = ::GetDpiForWindow(window);
    return dpi == 0 ? 1.0 : dpi / 96.0;
}

}  // namespace

void WinPlatform::page_operation(WebView& caller, const std::string& operation, const json& args,
                                 platform::CommandResponder respond) {
    // The window an operation reads: the one named by "label", or the caller's.
    WebView* target = &caller;
    if (const auto it = args.find("label"); it != args.end() && it->is_string()) {
        target = find_view(it->get<std::string>());
        if (target == nullptr) {
            respond(std::unexpected("There is no window labelled \"" + it->get<std::string>() + "\"."));
            return;
        }
    }
    HWND window = target->top;
    const std::string label = target->label;
    const auto window_config = [&]() -> const platform::WindowConfig* {
        for (const auto& config : config_.windows)
            if (config.label == label) return &config;
        return nullptr;
    }();

    const auto client_rect = [&] {
        RECT client{};
        ::GetClientRect(window, &client);
        POINT origin{0, 0};
        ::ClientToScreen(window, &origin);
        return std::pair{origin, client};
    };

    using Op = std::function<Answer()>;
    const std::map<std::string, Op> operations{
        {"system.open",
         [&]() -> Answer {
             const auto it = args.find("url");
             if (it == args.end() || !it->is_string()) return std::unexpected("system.open needs a \"url\" text.");
             const auto url = support::openable_url(it->get<std::string>());
             if (!url) return std::unexpected(unopenable_message);
             if (auto opened = open_with_system(*url); !opened) return std::unexpected(opened.error());
             return nullptr;
         }},
        {"webview.list",
         [&]() -> Answer {
             json list = json::array();
             for (const auto& name : window_labels()) list.push_back({{"label", name}, {"windowLabel", name}});
             return list;
         }},
        // The webview fills the window's client area.
        {"webview.position", [&]() -> Answer { return position_json(0, 0); }},
        {"webview.size",
         [&]() -> Answer {
             const auto [origin, client] = client_rect();
             return size_json(client.right, client.bottom);
         }},
        {"webview.toggleDevtools",
         [&]() -> Answer {
             if (!target->view) return std::unexpected("This window shows no page.");
             ComPtr<ICoreWebView2Settings> settings;
             if (SUCCEEDED(target->view->get_Settings(settings.put())) && settings)
                 (void)settings->put_AreDevToolsEnabled(TRUE);
             if (const HRESULT result = target->view->OpenDevToolsWindow(); FAILED(result))
                 return std::unexpected("The developer tools could not be opened (" + hresult_text(result) + ").");
             return nullptr;
         }},
        {"webview.print",
         [&]() -> Answer {
             ComPtr<ICoreWebView2_16> printable;
             if (!target->view ||
                 FAILED(
                     target->view->QueryInterface(IID_ICoreWebView2_16, reinterpret_cast<void**>(printable.put()))) ||
                 !printable)
                 return std::unexpected("This page cannot be printed here.");
             if (const HRESULT result = printable->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_BROWSER); FAILED(result))
                 return std::unexpected("The print dialog could not be opened (" + hresult_text(result) + ").");
             // The runtime's dialog does not tell whether the user printed: true means it was opened.
             return true;
         }},
        {"window.innerPosition",
         [&]() -> Answer {
             const auto [origin, client] = client_rect();
             return position_json(origin.x, origin.y);
         }},
        {"window.outerPosition",
         [&]() -> Answer {
             RECT frame{};
             ::GetWindowRect(window, &frame);
             return position_json(frame.left, frame.top);
         }},
        {"window.innerSize",
         [&]() -> Answer {
             const auto [origin, client] = client_rect();
             return size_json(client.right, client.bottom);
         }},
        {"window.outerSize",
         [&]() -> Answer {
             RECT frame{};
             ::GetWindowRect(window, &frame);
             return size_json(frame.right - frame.left, frame.bottom - frame.top);
         }},
        {"window.scaleFactor", [&]() -> Answer { return scale_of(window); }},
        {"monitor.current", [&]() -> Answer { return monitor_answer(current_monitor(label)); }},
        {"monitor.primary", [&]() -> Answer { return monitor_answer(primary_monitor()); }},
        {"monitor.fromPoint",
         [&]() -> Answer {
             const auto x = number_arg(args, "x"), y = number_arg(args, "y");
             if (!x || !y) return std::unexpected("monitor.fromPoint needs the numbers \"x\" and \"y\".");
             return monitor_answer(monitor_from_point(*x, *y));
         }},
        {"monitor.all",
         [&]() -> Answer {
             const auto list = monitors();
             if (!list) return std::unexpected(list.error());
             json out = json::array();
             for (const auto& m : *list) out.push_back(monitor_json(m));
             return out;
         }},
        {"cursor.position",
         [&]() -> Answer {
             POINT point{};
             if (::GetCursorPos(&point) == 0) return std::unexpected("There is no pointer.");
             return position_json(point.x, point.y);
         }},
        {"window.list",
         [&]() -> Answer {
             json list = json::array();
             for (const auto& name : window_labels()) list.push_back(name);
             return list;
         }},
        {"window.isAlwaysOnTop",
         [&]() -> Answer { return (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }},
        {"window.isClosable", [&]() -> Answer { return window_config == nullptr || window_config->closable; }},
        {"window.isDecorated", [&]() -> Answer { return has_style(window, WS_CAPTION); }},
        {"window.isEnabled", [&]() -> Answer { return ::IsWindowEnabled(window) != FALSE; }},
        {"window.isFocused", [&]() -> Answer { return ::GetForegroundWindow() == window; }},
        {"window.isFullscreen",
         [&]() -> Answer {
             return window_config != nullptr && window_config->fullscreen && !has_style(window, WS_CAPTION);
         }},
        {"window.isMaximizable", [&]() -> Answer { return has_style(window, WS_MAXIMIZEBOX); }},
        {"window.isMaximized", [&]() -> Answer { return ::IsZoomed(window) != FALSE; }},
        {"window.isMinimizable", [&]() -> Answer { return has_style(window, WS_MINIMIZEBOX); }},
        {"window.isMinimized", [&]() -> Answer { return ::IsIconic(window) != FALSE; }},
        {"window.isResizable", [&]() -> Answer { return has_style(window, WS_THICKFRAME); }},
        {"window.isVisible", [&]() -> Answer { return ::IsWindowVisible(window) != FALSE; }},
        {"window.theme",
         [&]() -> Answer { return window_config == nullptr || window_config->dark_theme ? "dark" : "light"; }},
        {"window.title",
         [&]() -> Answer {
             std::wstring title(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
             title.resize(
                 static_cast<std::size_t>(::GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
             return support::wide_to_utf8(title);
         }},
        // Identity values that only other platforms define for a window.
        {"window.activityName", [&]() -> Answer { return nullptr; }},
        {"window.sceneIdentifier", [&]() -> Answer { return nullptr; }},
        {"window.toggleMaximize",
         [&]() -> Answer {
             if (::IsZoomed(window))
                 ::ShowWindow(window, SW_RESTORE);
             else if (has_style(window, WS_MAXIMIZEBOX | WS_THICKFRAME))
                 ::ShowWindow(window, SW_MAXIMIZE);
             return nullptr;
         }},
    };
    const auto it = operations.find(operation);
    if (it == operations.end()) {
        respond(std::unexpected("not allowed"));
        return;
    }
    respond(it->second());
}

}  // namespace kestrune::windows
