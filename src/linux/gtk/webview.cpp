// The webviews: one persistent web context for every window, settings,
// page-load notifications, crash recovery and new-window requests.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/hidden_page_timers.hpp"
#include "linux/gtk/shell_open.hpp"
#include "support/committed_url.hpp"
#include "support/shell_links.hpp"

namespace kestrune::gtk {

namespace {

// The webview runtime's browser arguments; "--disable-gpu" there turns
// hardware acceleration off.
constexpr const char* browser_arguments_variable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
constexpr const char* disable_gpu_argument = "--disable-gpu";

bool gpu_disabled() {
    const char* value = std::getenv(browser_arguments_variable);
    return value != nullptr && std::strstr(value, disable_gpu_argument) != nullptr;
}

// Requests to open a new window go to the system browser, never into the shell.
void open_outside(const char* uri) {
    if (uri == nullptr) return;
    if (const auto url = support::openable_url(uri)) (void)launch_default_for_uri(*url);
}

std::string view_uri(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr ? uri : "";
}

// The URL of the document the view has just committed: the view's own URL
// may name a load asked for since, before that load has started.
std::string committed_uri(WebKitWebView* view) {
    const char* document = nullptr;
    if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view))
        document = webkit_web_resource_get_uri(resource);
    return support::committed_document_url(view_uri(view), document != nullptr ? document : "");
}

}  // namespace

WebKitWebContext* GtkPlatform::web_context() {
    if (web_context_) return web_context_.get();
    // Persistent storage, so the page's localStorage and cookies survive restarts.
    const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + config_.identifier;
    const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + config_.identifier;
    auto manager = ObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    const std::string cookies = data_dir + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    web_context_ = ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    confine_web_processes(web_context_.get());
    register_offline_scheme(web_context_.get());
    return web_context_.get();
}

WebKitWebView* GtkPlatform::shared_process_view() const {
    // The first window of the configuration that exists and uses the shared context.
    for (const auto& config : config_.windows) {
        if (config.private_browsing) continue;
        if (const auto record = find(config.label); record && record->webview != nullptr) return record->webview;
    }
    return nullptr;
}

WebKitWebView* GtkPlatform::create_webview(const std::shared_ptr<WindowRecord>& record) {
    const auto& config = record->config;
    auto settings = ObjectRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    if (gpu_disabled())
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    stretch_hidden_page_timers(settings.get());

    auto content = ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

    ObjectRef<WebKitWebContext> private_context;
    WebKitWebContext* context = web_context();
    if (config.private_browsing) {
        private_context = ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
        context = private_context.get();
        confine_web_processes(context);
        register_offline_scheme(context);
    }

    // Every window after the first shares the first one's web process (a
    // related view), so the timer window costs no process of its own. Each
    // view keeps its own settings and content manager: the page bridge knows
    // the calling window by its content manager. A related view takes its
    // web context from the view it relates to, so only views of the shared
    // context can relate.
    WebKitWebView* related = config.private_browsing ? nullptr : shared_process_view();
    auto* view = related != nullptr
                     ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                                    settings.get(), "user-content-manager", content.get(), nullptr))
                     : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                                    settings.get(), "user-content-manager", content.get(), nullptr));
    if (config.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    if (!config.drag_drop) gtk_drag_dest_unset(GTK_WIDGET(view));

    attach_page_bridge(record, content.get());
    record->webview = view;
    attach_load_outcome(record);

    const std::weak_ptr<WindowRecord> weak = record;
    const std::string label = config.label;
    // The committed document's URL (see support/committed_url.hpp); the
    // page-load hook runs once the new document's URL is in place.
    connect<void(WebKitWebView*, WebKitLoadEvent)>(
        view, "load-changed", [this, label](WebKitWebView* view, WebKitLoadEvent event) {
            switch (event) {
                case WEBKIT_LOAD_STARTED:
                    committed_.change(label, [](support::CommittedUrl& c) { c.load_started(); });
                    return;
                case WEBKIT_LOAD_REDIRECTED: return;
                case WEBKIT_LOAD_COMMITTED: {
                    const std::string uri = committed_uri(view);
                    committed_.change(label, [&uri](support::CommittedUrl& c) { c.load_committed(uri); });
                    break;
                }
                case WEBKIT_LOAD_FINISHED:
                    settle_if_idle(label, view);
                    // The first shown page is there: the held-back ones may load.
                    if (deferred_timer_ != 0) load_deferred_pages();
                    break;
            }
            if (exiting_ || !hooks_.page_load) return;
            hooks_.page_load(label);
        });
    connect<void(WebKitWebView*, GParamSpec*)>(view, "notify::uri", [this, label](WebKitWebView* view, GParamSpec*) {
        const std::string uri = view_uri(view);
        const bool loading = webkit_web_view_is_loading(view) != FALSE;
        committed_.change(label, [&](support::CommittedUrl& c) { c.uri_changed(uri, loading); });
    });
    connect<void(WebKitWebView*, GParamSpec*)>(
        view, "notify::is-loading", [this, label](WebKitWebView* view, GParamSpec*) { settle_if_idle(label, view); });
    connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
        view, "web-process-terminated", [this, weak, label](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
            if (exiting_ || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
            // A page still held back has nothing to reload.
            const auto record = weak.lock();
            if (!record || !record->deferred_url.empty()) return;
            if (!record->crash_reloads.reload_after_crash(std::chrono::steady_clock::now())) {
                if (!std::exchange(record->reload_when_shown, true) && hooks_.log)
                    hooks_.log("web: the page of window \"" + label + "\" is not loaded again (its web process ended " +
                               std::to_string(support::CrashReloads::limit + 1) + " times within a minute)");
                return;
            }
            reload_page(*record);
        });
    connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
        view, "decide-policy",
        [](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
            if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            open_outside(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        });
    connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
        view, "create", [](WebKitWebView*, WebKitNavigationAction* action) -> GtkWidget* {
            open_outside(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
            return nullptr;
        });
    connect<void(WebKitWebInspector*)>(webkit_web_view_get_inspector(view), "closed", [weak](WebKitWebInspector*) {
        if (auto record = weak.lock()) record->inspector_open = false;
    });
    return view;
}

void GtkPlatform::request_load(const WindowRecord& record, const std::string& url) {
    // The view reports the target as its URL from here on, while the old
    // document still runs: mark the load pending first.
    committed_.change(record.config.label, [](support::CommittedUrl& c) { c.load_requested(); });
    webkit_web_view_load_uri(record.webview, url.c_str());
    // A load the view did not take leaves nothing pending.
    settle_if_idle(record.config.label, record.webview);
}

void GtkPlatform::reload_page(const WindowRecord& record) {
    committed_.change(record.config.label, [](support::CommittedUrl& c) { c.load_requested(); });
    webkit_web_view_reload(record.webview);
    settle_if_idle(record.config.label, record.webview);
}

void GtkPlatform::settle_if_idle(const std::string& label, WebKitWebView* view) {
    if (webkit_web_view_is_loading(view)) return;
    const std::string uri = view_uri(view);
    committed_.change(label, [&uri](support::CommittedUrl& c) { c.load_ended(uri); });
}

std::uint64_t GtkPlatform::wait_url_change(std::uint64_t seen, std::optional<std::chrono::milliseconds> timeout) {
    return committed_.wait_change(seen, timeout);
}

// The committed document's URL, from the guarded copy: no round trip to the
// main thread (the page watch reads it at every change).
support::Result<std::string> GtkPlatform::webview_url(const std::string& label) { return committed_.url(label); }

support::Result<bool> GtkPlatform::webview_loading(const std::string& label) { return committed_.loading(label); }

support::Status GtkPlatform::navigate(const std::string& label, const std::string& url) {
    return on_window(label, [this, &url](WindowRecord& record) -> support::Status {
        record.deferred_url.clear();
        request_load(record, url);
        return {};
    });
}

support::Status GtkPlatform::eval_script(const std::string& label, const std::string& script) {
    return on_window(label, [&script](WindowRecord& record) -> support::Status {
        webkit_web_view_evaluate_javascript(record.webview, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        return {};
    });
}

support::Status GtkPlatform::set_zoom(const std::string& label, double factor) {
    return on_window(label, [factor](WindowRecord& record) -> support::Status {
        if (!(factor > 0)) return support::fail("a zoom factor must be positive");
        webkit_web_view_set_zoom_level(record.webview, factor);
        return {};
    });
}

}  // namespace kestrune::gtk
