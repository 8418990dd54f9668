// The webviews: one persistent web context for every window, settings,
// page-load notifications, crash recovery and new-window requests.
#include <cstdlib>
#include <cstring>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/shell_open.hpp"
#include "support/shell_links.hpp"

namespace kestrune::gtk {

namespace {

// The webview runtime's browser arguments; "--disable-gpu" there turns
// hardware acceleration off.
constexpr const char* browser_arguments_variable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
constexpr const char* disable_gpu_argument = "--disable-gpu";

// The argument may stand anywhere among others in the variable; an unset variable leaves
// acceleration to WebKit.
bool gpu_disabled() {
    const char* value = std::getenv(browser_arguments_variable);
    return value != nullptr && std::strstr(value, disable_gpu_argument) != nullptr;
}

// Requests to open a new window go to the system browser, never into the shell.
void open_outside(const char* uri) {
    // A missing or unsuitable address is dropped silently, as is a failed launch.
    if (uri == nullptr || !support::is_openable_url(uri)) return;
    (void)launch_default_for_uri(uri);
}

}  // namespace

// Created at the first call and shared from then on. The returned pointer is borrowed:
// web_context_ holds the reference.
WebKitWebContext* GtkPlatform::web_context() {
    if (web_context_) return web_context_.get();
    // Persistent storage, so the page's localStorage and cookies survive restarts.
    const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + config_.identifier;
    const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + config_.identifier;
    auto manager = ObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    const std::string cookies = data_dir + "/cookies.sqlite";
    // The base directories alone do not make cookies persistent; WebKit keeps them in memory until
    // the cookie manager is given a file. This happens before the context exists, thus before any
    // page loads.
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    web_context_ = ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    return web_context_.get();
}

// Builds the view and connects its signals but loads nothing. The result is a new widget with a
// floating reference, which the container it is put in takes over.
WebKitWebView* GtkPlatform::create_webview(const std::shared_ptr<WindowRecord>& record) {
    const auto& config = record->config;
    auto settings = ObjectRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    // Scripts cannot open windows without a user's action; requests that do come through reach the
    // handlers below.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    if (gpu_disabled())
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    auto content = ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

    // Holds the ephemeral context until the view has taken its own reference. Such a context
    // writes no website data to disk, so a private window shares neither cookies nor localStorage
    // with the others.
    ObjectRef<WebKitWebContext> private_context;
    WebKitWebContext* context = web_context();
    if (config.private_browsing) {
        private_context = ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
        context = private_context.get();
    }

    // The context and the content manager can be set only during construction, so they are passed
    // as properties here.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings.get(),
                                              "user-content-manager", content.get(), nullptr));
    // Zero alpha lets what lies behind the view show wherever the page paints nothing.
    if (config.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    // WebKit makes the view a drop target by itself, so turning drops off means undoing that.
    if (!config.drag_drop) gtk_drag_dest_unset(GTK_WIDGET(view));

    // Attached before the view is handed out, so the bridge is in place before the first page
    // loads.
    attach_page_bridge(record, content.get());

    // The signal handlers live as long as the view. A strong pointer in them would keep the record
    // alive just as long, so they hold a weak one.
    const std::weak_ptr<WindowRecord> weak = record;
    const std::string label = config.label;
    connect<void(WebKitWebView*, WebKitLoadEvent)>(view, "load-changed", [this, label](WebKitWebView*, WebKitLoadEvent event) {
        // An ordinary load passes both stages, so the hook runs twice for it and must cope with
        // that. A load that fails early may never be committed.
        if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
        if (exiting_ || !hooks_.page_load) return;
        hooks_.page_load(label);
    });
    connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
        view, "web-process-terminated", [this, weak](WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
            // Reloads after a crash or an exceeded memory limit, but not after a termination the
            // program asked for, during exit, or once the window's record is gone.
            if (exiting_ || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || weak.expired()) return;
            webkit_web_view_reload(view);
        });
    connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
        view, "decide-policy", [](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
            // FALSE leaves every other decision, such as ordinary navigation, to WebKit's default
            // handling.
            if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            open_outside(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
            // Ignoring the decision stops WebKit from opening the window, and TRUE tells it that
            // the decision has been made.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        });
    // Asked when WebKit wants a view for a new window. Null refuses it, after the address has gone
    // to the system browser.
    connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
        view, "create", [](WebKitWebView*, WebKitNavigationAction* action) -> GtkWidget* {
            open_outside(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
            return nullptr;
        });
    // Clears the flag when the inspector is closed, including by the user. The record may be gone
    // by then, hence the lock.
    connect<void(WebKitWebInspector*)>(webkit_web_view_get_inspector(view), "closed", [weak](WebKitWebInspector*) {
        if (auto record = weak.lock()) record->inspector_open = false;
    });
    return view;
}

platform::Result<std::string> GtkPlatform::webview_url(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> platform::Result<std::string> {
        const char* uri = webkit_web_view_get_uri(record.webview);
        // Before the first load WebKit has no address to give, which is reported as a failure
        // rather than as an empty string.
        if (uri == nullptr || *uri == '\0') return platform::fail("the webview has no page yet");
        return std::string(uri);
    });
}

platform::Status GtkPlatform::navigate(const std::string& label, const std::string& url) {
    return on_window(label, [&url](WindowRecord& record) -> platform::Status {
        // Only starts the load: success here does not mean that the page arrived. Progress shows
        // up in the "load-changed" handler.
        webkit_web_view_load_uri(record.webview, url.c_str());
        return {};
    });
}

platform::Status GtkPlatform::eval_script(const std::string& label, const std::string& script) {
    return on_window(label, [&script](WindowRecord& record) -> platform::Status {
        // Without a callback the script's result and any exception it throws are discarded, so
        // success means only that the script was handed over.
        webkit_web_view_evaluate_javascript(record.webview, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        return {};
    });
}

platform::Status GtkPlatform::set_zoom(const std::string& label, double factor) {
    return on_window(label, [factor](WindowRecord& record) -> platform::Status {
        // Written as a negation so that NaN is refused too: NaN <= 0 is false and would let it
        // through. 1.5 passes; 0 and -1 fail.
        if (!(factor > 0)) return platform::fail("a zoom factor must be positive");
        webkit_web_view_set_zoom_level(record.webview, factor);
        return {};
    });
}

}  // namespace kestrune::gtk
