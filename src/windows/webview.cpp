// Each window's webview as the core sees it: the committed document's URL,
// navigation, scripts, the offline page and zoom. Every operation runs on
// the main thread; the URL is read from a guarded copy on any thread.
#include "bridge/offline_page.hpp"
#include "support/utf16_windows.hpp"
#include "windows/com_handler.hpp"
#include "windows/hresult_text.hpp"
#include "windows/web_shell.hpp"
#include "windows/web_zoom.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

constexpr const char* no_page_text = "this window shows no page (the WebView2 Runtime is not available)";

std::string no_window_text(const std::string& label) { return "no window labelled \"" + label + "\""; }

}  // namespace

void WinPlatform::request_load(WebView& view, const std::string& url) {
    // A page left alone after its web process ended too often is loaded
    // again when the program asks for a page.
    view.left_alone = false;
    if (!view.view) {
        view.pending_url = url;  // loaded once the controller is there
        if (web_->runtime == WebShell::Runtime::Ready) create_controller(view);
        return;
    }
    // The view's URL may name the target from here on, while the old
    // document still runs: the load is pending until a new document commits.
    committed_.change(view.label, [](support::CommittedUrl& c) { c.load_requested(); });
    if (const HRESULT result = view.view->Navigate(support::utf8_to_wide(url).c_str()); FAILED(result)) {
        committed_.change(view.label, [](support::CommittedUrl& c) { c.load_ended(""); });
        log("web: window \"" + view.label + "\" could not load " + url + " (" + hresult_text(result) + ")");
    }
}

std::uint64_t WinPlatform::wait_url_change(std::uint64_t seen, std::optional<std::chrono::milliseconds> timeout) {
    return committed_.wait_change(seen, timeout);
}

support::Result<std::string> WinPlatform::webview_url(const std::string& label) { return committed_.url(label); }

support::Result<bool> WinPlatform::webview_loading(const std::string& label) { return committed_.loading(label); }

support::Status WinPlatform::navigate(const std::string& label, const std::string& url) {
    return invoke_on_main([&]() -> support::Status {
        WebView* view = find_view(label);
        if (view == nullptr) return support::fail(no_window_text(label));
        if (web_->runtime == WebShell::Runtime::Missing) return support::fail(no_page_text);
        request_load(*view, url);
        return {};
    });
}

support::Status WinPlatform::eval_script(const std::string& label, const std::string& script) {
    return invoke_on_main([&]() -> support::Status {
        WebView* view = find_view(label);
        if (view == nullptr) return support::fail(no_window_text(label));
        if (!view->view) return support::fail(no_page_text);
        auto done = handler<ICoreWebView2ExecuteScriptCompletedHandler>(
            IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; });
        if (const HRESULT result = view->view->ExecuteScript(support::utf8_to_wide(script).c_str(), done.get());
            FAILED(result))
            return support::fail("the script could not run (" + hresult_text(result) + ")");
        return {};
    });
}

support::Status WinPlatform::show_offline_page(const std::string& label, const std::string& html) {
    return invoke_on_main([&]() -> support::Status {
        WebView* view = find_view(label);
        if (view == nullptr) return support::fail(no_window_text(label));
        if (web_->runtime == WebShell::Runtime::Missing) return support::fail(no_page_text);
        view->offline_html = html;
        request_load(*view, bridge::offline_page_url(label));
        return {};
    });
}

support::Status WinPlatform::set_zoom(const std::string& label, double factor) {
    const auto given = webview_zoom_factor(factor);
    if (!given) return support::fail(given.error());
    return invoke_on_main([&]() -> support::Status {
        WebView* view = find_view(label);
        if (view == nullptr) return support::fail(no_window_text(label));
        if (!view->controller) {
            view->pending_zoom = *given;
            return {};
        }
        if (const HRESULT result = view->controller->put_ZoomFactor(*given); FAILED(result))
            return support::fail("the zoom could not be set (" + hresult_text(result) + ")");
        return {};
    });
}

}  // namespace kestrune::windows
