// A webview's events: the committed document and the page-load hook from
// the navigation events, each load's outcome, new-window requests (to the
// system browser), the browser's permissions (the page permission table
// decides), the offline page's own origin, a failed web process (loaded
// again, within a bound) and the zoom keys.
#include <windows.h>

#include <shlwapi.h>

#include "bridge/offline_page.hpp"
#include "bridge/page_retry.hpp"
#include "support/shell_links.hpp"
#include "windows/co_text.hpp"
#include "windows/com_handler.hpp"
#include "windows/hresult_text.hpp"
#include "windows/icon_png.hpp"
#include "windows/load_outcome.hpp"
#include "windows/web_permissions.hpp"
#include "windows/web_shell.hpp"
#include "windows/web_zoom.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

constexpr int offline_icon_size = 128;

std::string source_of(ICoreWebView2* view) {
    LPWSTR source = nullptr;
    if (view == nullptr || FAILED(view->get_Source(&source))) return {};
    return take_co_text(source);
}

// A response of the offline page's origin.
ComPtr<ICoreWebView2WebResourceResponse> offline_response(ICoreWebView2Environment* environment, int status,
                                                          const std::string& body,
                                                          const wchar_t* type = L"text/html; charset=utf-8") {
    ComPtr<ICoreWebView2WebResourceResponse> response;
    ComPtr<IStream> stream = ComPtr<IStream>::adopt(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
    if (!stream) return response;
    const wchar_t* reason = status == 200 ? L"OK" : L"Not Found";
    const std::wstring headers = std::wstring(L"Content-Type: ") + type;
    (void)environment->CreateWebResourceResponse(stream.get(), status, reason, headers.c_str(), response.put());
    return response;
}

}  // namespace

void WinPlatform::attach_web_events(WebView& view) {
    const std::string label = view.label;
    EventRegistrationToken token{};

    // A navigation of the top document starts: the view's URL may name its
    // target from now on, and the old document keeps running until the new
    // one commits.
    (void)view.view->add_NavigationStarting(
        handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [this, label](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) -> HRESULT {
                if (WebView* v = find_view(label)) v->loading = true;
                committed_.change(label, [](support::CommittedUrl& c) { c.load_started(); });
                return S_OK;
            })
            .get(),
        &token);

    // A new document exists (or the runtime's own error page, which is no document of the page's).
    (void)view.view->add_ContentLoading(
        handler<ICoreWebView2ContentLoadingEventHandler>(
            IID_ICoreWebView2ContentLoadingEventHandler,
            [this, label](ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) -> HRESULT {
                BOOL error_page = FALSE;
                if (args != nullptr) (void)args->get_IsErrorPage(&error_page);
                if (error_page != FALSE) {
                    committed_.change(label, [](support::CommittedUrl& c) { c.load_failed(); });
                    return S_OK;
                }
                if (WebView* v = find_view(label)) ++v->document;
                const std::string uri = source_of(sender);
                committed_.change(label, [&uri](support::CommittedUrl& c) { c.load_committed(uri); });
                if (!exiting_ && hooks_.page_load) hooks_.page_load(label);
                return S_OK;
            })
            .get(),
        &token);

    // Same-document navigations (fragments, history.pushState).
    (void)view.view->add_SourceChanged(
        handler<ICoreWebView2SourceChangedEventHandler>(
            IID_ICoreWebView2SourceChangedEventHandler,
            [this, label](ICoreWebView2* sender, ICoreWebView2SourceChangedEventArgs*) -> HRESULT {
                const WebView* v = find_view(label);
                const bool loading = v != nullptr && v->loading;
                const std::string uri = source_of(sender);
                committed_.change(label, [&](support::CommittedUrl& c) { c.uri_changed(uri, loading); });
                return S_OK;
            })
            .get(),
        &token);

    // The load is over: how it ended goes to the core, out of the runtime's event.
    (void)view.view->add_NavigationCompleted(
        handler<ICoreWebView2NavigationCompletedEventHandler>(
            IID_ICoreWebView2NavigationCompletedEventHandler,
            [this, label](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
                if (WebView* v = find_view(label)) v->loading = false;
                NavigationEnd end;
                end.url = source_of(sender);
                if (args != nullptr) {
                    BOOL success = FALSE;
                    (void)args->get_IsSuccess(&success);
                    end.success = success != FALSE;
                    (void)args->get_WebErrorStatus(&end.error_status);
                    ComPtr<ICoreWebView2NavigationCompletedEventArgs2> with_status;
                    if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2NavigationCompletedEventArgs2,
                                                       reinterpret_cast<void**>(with_status.put()))) &&
                        with_status)
                        (void)with_status->get_HttpStatusCode(&end.http_status);
                }
                const platform::PageLoadOutcome outcome = page_load_outcome(end);
                if (bridge::load_failure(outcome))
                    committed_.change(label, [](support::CommittedUrl& c) { c.load_failed(); });
                committed_.change(label, [&end](support::CommittedUrl& c) { c.load_ended(end.url); });
                if (exiting_) return S_OK;
                if (hooks_.page_load) hooks_.page_load(label);
                windows::post_to_main([this, label, outcome] {
                    if (!exiting_ && find_view(label) != nullptr && hooks_.page_load_outcome)
                        hooks_.page_load_outcome(label, outcome);
                });
                return S_OK;
            })
            .get(),
        &token);

    // Requests for a new window go to the system browser, never into the shell.
    (void)view.view->add_NewWindowRequested(
        handler<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                if (args == nullptr) return S_OK;
                (void)args->put_Handled(TRUE);
                LPWSTR uri = nullptr;
                if (SUCCEEDED(args->get_Uri(&uri)))
                    if (const auto url = support::openable_url(take_co_text(uri))) (void)open_with_system(*url);
                return S_OK;
            })
            .get(),
        &token);

    // The browser's own permissions: refused unless the page permission
    // table names the kind for the page that asks.
    (void)view.view->add_PermissionRequested(
        handler<ICoreWebView2PermissionRequestedEventHandler>(
            IID_ICoreWebView2PermissionRequestedEventHandler,
            [this, label](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                if (args == nullptr) return S_OK;
                COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
                (void)args->get_PermissionKind(&kind);
                LPWSTR uri = nullptr;
                const std::string asker = SUCCEEDED(args->get_Uri(&uri)) ? take_co_text(uri) : std::string();
                (void)args->put_State(permission_answer(kind, [&](const std::string& operation) {
                    return !asker.empty() && hooks_.page_permission && hooks_.page_permission(label, asker, operation);
                }));
                return S_OK;
            })
            .get(),
        &token);

    // "kestrune-offline://<label>/": only this window's own, and only while it has one.
    const std::wstring offline_filter = support::utf8_to_wide(bridge::offline_page_url(label)) + L"*";
    (void)view.view->AddWebResourceRequestedFilter(offline_filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    (void)view.view->add_WebResourceRequested(
        handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this, label](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                WebView* v = find_view(label);
                if (args == nullptr || v == nullptr || !web_->environment) return S_OK;
                ComPtr<ICoreWebView2WebResourceRequest> request;
                LPWSTR uri = nullptr;
                if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(&uri))) return S_OK;
                const std::string url = take_co_text(uri);
                const std::string home = bridge::offline_page_url(label);
                if (!url.starts_with(home) || v->offline_html.empty()) {
                    (void)args->put_Response(offline_response(web_->environment.get(), 404, "").get());
                    return S_OK;
                }
                std::string path = "/" + url.substr(home.size());
                path = path.substr(0, path.find_first_of("?#"));
                const bool retry = path == bridge::offline_retry_path;
                if (path == bridge::offline_icon_path) {
                    const auto png = program_icon_png(offline_icon_size);
                    (void)args->put_Response((png ? offline_response(web_->environment.get(), 200, *png, L"image/png")
                                                  : offline_response(web_->environment.get(), 404, ""))
                                                 .get());
                    return S_OK;
                }
                if (path != "/" && !retry) {
                    (void)args->put_Response(offline_response(web_->environment.get(), 404, "").get());
                    return S_OK;
                }
                (void)args->put_Response(offline_response(web_->environment.get(), 200, v->offline_html).get());
                if (retry && !exiting_ && hooks_.offline_retry)
                    windows::post_to_main([this, label] {
                        if (!exiting_ && hooks_.offline_retry) hooks_.offline_retry(label);
                    });
                return S_OK;
            })
            .get(),
        &token);

    // A web process that ends: the page is loaded again at once, but not
    // over and over (support/crash_reloads.hpp).
    (void)view.view->add_ProcessFailed(
        handler<ICoreWebView2ProcessFailedEventHandler>(
            IID_ICoreWebView2ProcessFailedEventHandler,
            [this, label](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                WebView* v = find_view(label);
                if (args == nullptr || v == nullptr || exiting_) return S_OK;
                COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
                (void)args->get_ProcessFailedKind(&kind);
                const bool page_gone = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                                       kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
                const bool browser_gone = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
                if (!page_gone && !browser_gone) return S_OK;  // a sub-frame's or a helper's: the page goes on
                if (!v->crash_reloads.reload_after_crash(std::chrono::steady_clock::now())) {
                    if (!std::exchange(v->left_alone, true))
                        log("web: the page of window \"" + label + "\" is not loaded again (its web process ended " +
                            std::to_string(support::CrashReloads::limit + 1) + " times within a minute)");
                    return S_OK;
                }
                if (page_gone) {
                    committed_.change(label, [](support::CommittedUrl& c) { c.load_requested(); });
                    (void)v->view->Reload();
                    return S_OK;
                }
                // The browser process took every webview with it: a new
                // environment, then a new controller for each window, at
                // the document each one showed.
                restart_web_environment();
                return S_OK;
            })
            .get(),
        &token);

    // The zoom keys become the application's zoom menu events.
    if (view.zoom_keys)
        (void)view.controller->add_AcceleratorKeyPressed(
            handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
                IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
                [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
                    if (args == nullptr) return S_OK;
                    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
                    UINT key = 0;
                    (void)args->get_KeyEventKind(&kind);
                    (void)args->get_VirtualKey(&key);
                    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN) return S_OK;
                    const auto id = zoom_menu_id(key, (::GetKeyState(VK_CONTROL) & 0x8000) != 0,
                                                 (::GetKeyState(VK_MENU) & 0x8000) != 0);
                    if (!id) return S_OK;
                    (void)args->put_Handled(TRUE);
                    if (hooks_.menu_event) hooks_.menu_event(*id);
                    return S_OK;
                })
                .get(),
            &token);
}

void WinPlatform::restart_web_environment() {
    if (!web_ || web_->runtime != WebShell::Runtime::Ready) return;
    web_->runtime = WebShell::Runtime::NotStarted;
    // Out of the runtime's event: every window hears of it first.
    windows::post_to_main([this] {
        if (!web_ || web_->runtime != WebShell::Runtime::NotStarted || exiting_) return;
        web_->environment.reset();
        for (const auto& [label, view] : web_->views) {
            if (view->pending_url.empty()) view->pending_url = webview_url(label).value_or("");
            if (view->pending_url.empty())
                for (const auto& config : config_.windows)
                    if (config.label == label) view->pending_url = config.url;
            view->view.reset();
            if (view->controller) (void)view->controller->Close();
            view->controller.reset();
        }
        start_web_environment();
    });
}

}  // namespace kestrune::windows
