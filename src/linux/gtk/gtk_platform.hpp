// The Linux window shell: GTK 3 windows with one WebKitGTK webview each, a
// GtkApplication for the single instance and the loop, and the facilities
// (deep links, launch at login, dialogs, global shortcut, window state).
//
// Every public operation may be called from any thread; window and webview
// work is carried out on the main thread (inline when already there).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/window_state.hpp"
#include "linux/gtk/away_source.hpp"
#include "linux/gtk/gobject.hpp"
#include "linux/gtk/main_thread.hpp"
#include "linux/gtk/portal_shortcuts.hpp"
#include "linux/gtk/x11_frame.hpp"
#include "linux/gtk/x11_keys.hpp"
#include "linux/tray/gtk_tray.hpp"
#include "platform/platform.hpp"
#include "support/committed_urls.hpp"
#include "support/crash_reloads.hpp"
#include "support/event_listeners.hpp"

namespace kestrune::gtk {

class ConnectivityWatch;

// One window of the shell. Lives in GtkPlatform::windows_ while its GtkWindow
// exists; signal handlers and late callbacks hold a weak_ptr to it.
struct WindowRecord {
    platform::WindowConfig config;
    GtkWindow* window = nullptr;  // owned by GTK as a toplevel
    WebKitWebView* webview = nullptr;
    platform::WindowEventHandler handler;
    bool always_on_top = false;
    GdkWindowState state{};
    bool inspector_open = false;
    bool mapped_once = false;
    // A hidden window's first page, held back until the first shown page has
    // loaded (see GtkPlatform::load_deferred_pages); empty once loaded.
    std::string deferred_url;
    // Reloads after the web process ended; a page not reloaded (it kept
    // ending) loads again when its window is next shown.
    support::CrashReloads crash_reloads;
    bool reload_when_shown = false;
    // The program's offline page shown in this window (served at its own origin).
    std::string offline_html;
    // How the current load failed, once it has (reported when it finishes).
    std::optional<platform::PageLoadOutcome> load_failure;
    // The last geometry reported to the handler, physical pixels.
    std::optional<platform::PhysicalPosition> reported_position;
    std::optional<platform::PhysicalSize> reported_size;
    // The geometry to remember: the last outer rectangle while not maximized.
    std::optional<app::WindowGeometry> remembered;
    // A restored outer size still to be corrected for the frame once the
    // window manager has put one around the window.
    std::optional<platform::PhysicalSize> restored_outer_size;
    // The window manager's frame for the window while it is not mapped (a
    // cache filled by the first geometry question, hence mutable).
    mutable bool frame_asked = false;
    mutable std::optional<FrameExtents> unmapped_frame;
};

class GtkPlatform final : public platform::Platform {
public:
    explicit GtkPlatform(std::vector<std::string> argv);
    ~GtkPlatform() override;

    // Shell
    void register_facility(const platform::FacilitySettings& settings) override;
    void set_hooks(platform::Hooks hooks) override;
    support::Status build(const platform::ShellConfig& config) override;
    int run() override;

    // WindowShell
    bool has_window(const std::string& label) override;
    std::vector<std::string> window_labels() override;
    support::Result<std::string> webview_url(const std::string& label) override;
    support::Result<bool> webview_loading(const std::string& label) override;
    std::uint64_t wait_url_change(std::uint64_t seen, std::optional<std::chrono::milliseconds> timeout) override;
    support::Status navigate(const std::string& label, const std::string& url) override;
    support::Status eval_script(const std::string& label, const std::string& script) override;
    support::Status show_offline_page(const std::string& label, const std::string& html) override;
    support::Status set_zoom(const std::string& label, double factor) override;
    support::Status show(const std::string& label) override;
    support::Status hide(const std::string& label) override;
    support::Status focus(const std::string& label) override;
    support::Status minimize(const std::string& label) override;
    support::Status unminimize(const std::string& label) override;
    support::Result<bool> is_visible(const std::string& label) override;
    support::Result<bool> is_minimized(const std::string& label) override;
    support::Status set_always_on_top(const std::string& label, bool on_top) override;
    support::Result<platform::PhysicalPosition> outer_position(const std::string& label) override;
    support::Result<platform::PhysicalSize> outer_size(const std::string& label) override;
    support::Status set_position(const std::string& label, platform::PhysicalPosition position) override;
    support::Status set_size(const std::string& label, platform::PhysicalSize size) override;
    support::Result<std::vector<platform::Monitor>> monitors() override;
    support::Result<std::optional<platform::Monitor>> primary_monitor() override;
    support::Result<std::optional<platform::Monitor>> current_monitor(const std::string& label) override;
    support::Result<std::optional<platform::Monitor>> monitor_from_point(double x, double y) override;
    support::Status on_window_event(const std::string& label, platform::WindowEventHandler handler) override;
    support::Status set_dark_theme() override;

    // Tray
    support::Status create_menu_item(const std::string& id, const std::string& text, bool enabled) override;
    support::Status set_menu_item_text(const std::string& id, const std::string& text) override;
    support::Status create_menu(const std::string& menu_id, const std::vector<platform::MenuEntry>& entries) override;
    support::Status create_tray_icon(platform::TrayIconSpec spec) override;
    bool has_tray_icon(const std::string& id) override;
    support::Status set_tray_title(const std::string& id, const std::string& title) override;
    support::Status set_tray_tooltip(const std::string& id, const std::string& tooltip) override;
    support::Status set_tray_icon(const std::string& id, const platform::RgbaImage& icon,
                                  const std::string& icon_name) override;
    support::Status set_tray_visible(const std::string& id, bool visible) override;
    support::Result<bool> is_tray_icon_shown(const std::string& id) override;
    support::Result<platform::RgbaImage> decode_png(const std::vector<std::uint8_t>& png) override;

    // Paths, ShellOpen
    support::Result<std::filesystem::path> config_dir() override;
    support::Status open_with_system(const std::string& url) override;

    // DeepLinks
    support::Result<std::vector<std::string>> start_urls() override;
    void handle_cli_args(const std::vector<std::string>& args) override;
    void listen(const std::string& event, std::function<void(const std::string&)> handler) override;

    // Autostart
    support::Status enable_autostart() override;
    support::Result<bool> autostart_enabled() override;

    // Network
    support::Result<std::string> proxy_for_url(const std::string& url) override;

    // Dialogs
    using platform::Dialogs::ask_dialog;
    using platform::Dialogs::message_dialog;
    support::Status message_dialog(const platform::DialogText& text) override;
    support::Result<bool> ask_dialog(const platform::DialogText& text,
                                     const platform::QuestionButtons& buttons) override;

    // GlobalShortcut
    support::Status register_shortcut(const std::string& normalized) override;
    support::Status unregister_shortcut(const std::string& normalized) override;

    // Updater
    support::Result<std::unique_ptr<platform::UpdaterHandle>> obtain_updater(
        const std::string& running_version) override;

    // AwaySource (away_source.cpp finds and watches the sources). Starting
    // blocks while it looks for them: called from a worker thread.
    support::Status start_away_watch(std::chrono::milliseconds idle_after, platform::AwayHandler handler) override;
    void stop_away_watch() override;

    // Notifications (notifications.cpp): GNotification through the
    // application, the actions as the application action "notification-action".
    void on_notification_action(platform::NotificationHandler handler) override;
    support::Status show_notification(const platform::Notification& notification) override;
    void withdraw_notification(const std::string& id) override;

    // Desk (desk_reading.cpp): one blocking reading, from a worker thread.
    support::Result<platform::DeskReading> read_desk() override;

    // Connectivity (connectivity.cpp)
    support::Status watch_connectivity(std::function<void(platform::ConnectivityChange)> handler) override;

    // Lifecycle
    void exit(int code) override;
    support::Status restart() override;
    void post_to_main(std::function<void()> fn) override;
    bool on_main_thread() override;

private:
    // application.cpp
    int on_command_line(GApplicationCommandLine* command_line);
    void start_primary();
    void finish_exit(int code);
    void on_last_window_gone();

    // windows.cpp
    void create_windows();
    std::shared_ptr<WindowRecord> create_window(const platform::WindowConfig& config);
    std::shared_ptr<WindowRecord> find(const std::string& label) const;
    void forget_window(const std::string& label);

    // webview.cpp
    WebKitWebView* create_webview(const std::shared_ptr<WindowRecord>& record);
    WebKitWebContext* web_context();
    // The view whose web process new views of the shared context join (null: none yet).
    WebKitWebView* shared_process_view() const;
    // Loads url into the window's webview (main thread).
    void request_load(const WindowRecord& record, const std::string& url);
    // Loads the window's page again (main thread).
    void reload_page(const WindowRecord& record);
    // Nothing pending once the view is not loading (main thread).
    void settle_if_idle(const std::string& label, WebKitWebView* view);
    // Loads the pages held back for hidden windows (main thread; once).
    void load_deferred_pages();
    // Loads the page held back for this window, if any (main thread).
    void load_deferred_page(WindowRecord& record);

    // page_outcome.cpp: the load's outcome, kept and reported
    void note_load_failure(const std::shared_ptr<WindowRecord>& record, platform::PageLoadOutcome failure);
    void report_load_outcome(const std::shared_ptr<WindowRecord>& record);
    void attach_load_outcome(const std::shared_ptr<WindowRecord>& record);

    // web_sandbox.cpp: WebKit's sandbox on for the context where it can
    // start (decided at the first call, before any web process exists).
    void confine_web_processes(WebKitWebContext* context);

    // offline_scheme.cpp: the offline page's origin
    void register_offline_scheme(WebKitWebContext* context);
    void answer_offline_request(WebKitURISchemeRequest* request);

    // window_events.cpp
    void attach_window_events(const std::shared_ptr<WindowRecord>& record);
    void deliver(const std::shared_ptr<WindowRecord>& record, const platform::WindowEvent& event);

    // zoom_accels.cpp
    void install_zoom_accelerators();
    void attach_zoom_actions(const std::shared_ptr<WindowRecord>& record);

    // page_bridge.cpp, page_api.cpp
    void attach_page_bridge(const std::shared_ptr<WindowRecord>& record, WebKitUserContentManager* content);
    void page_operation(const std::shared_ptr<WindowRecord>& caller, const std::string& operation,
                        const nlohmann::json& args, platform::CommandResponder respond);
    void toggle_devtools(const std::shared_ptr<WindowRecord>& record);

    // window_state.cpp
    void restore_window_state(const std::shared_ptr<WindowRecord>& record);
    void note_geometry(const std::shared_ptr<WindowRecord>& record);
    void schedule_state_save();
    void save_window_state();
    void correct_restored_size(const std::shared_ptr<WindowRecord>& record);

    // deep_links.cpp
    void register_scheme_handler();

    // updater.cpp
    void remove_previous_install_later();

    std::vector<std::string> argv_;
    // This program's path as started: after an update it names the new version.
    std::string executable_;
    platform::FacilitySettings updater_settings_;
    std::vector<platform::FacilitySettings> facilities_;
    platform::Hooks hooks_;
    platform::ShellConfig config_;
    std::vector<std::string> skip_initial_restore_;
    std::vector<std::string> launch_args_;

    ObjectRef<GtkApplication> application_;
    ObjectRef<WebKitWebContext> web_context_;
    // Whether the web processes run in WebKit's sandbox; unset until decided.
    std::optional<bool> web_sandbox_;
    std::unique_ptr<class ConnectivityWatch> connectivity_;
    std::unique_ptr<GtkTray> tray_;
    std::map<std::string, std::shared_ptr<WindowRecord>> windows_;  // main thread only
    bool primary_started_ = false;
    bool exiting_ = false;
    int exit_code_ = 0;
    guint save_timer_ = 0;
    // The latest moment the held-back pages load, while any are held back.
    guint deferred_timer_ = 0;

    // The URL of the document each webview shows, kept from its load
    // notifications on the main thread; any thread reads it (webview_url)
    // without a round trip to the main thread.
    support::CommittedUrls committed_;

    // The ids of the tray icons created, for has_tray_icon from any thread.
    std::mutex tray_icons_mutex_;
    std::set<std::string> tray_icon_ids_;
    // The latest icon image asked for and not yet set on the main thread
    // (one post carries it; later frames replace it).
    struct PendingTrayIcon {
        std::string id;
        platform::RgbaImage image;
        std::string icon_name;
    };
    std::optional<PendingTrayIcon> pending_tray_icon_;  // under tray_icons_mutex_
    // Where frames go without the main thread, while nothing is pending (under tray_icons_mutex_).
    std::shared_ptr<tray::LiveIcon> live_icon_;
    std::string live_icon_id_;

    support::EventListeners listeners_;

    // shortcut.cpp
    void on_grabbed_key(const KeyGrab& key, bool pressed);
    std::map<std::string, KeyGrab> shortcuts_;  // normalised text → X grab; main thread only
    // On Wayland sessions: the desktop's portal, once found (main thread only).
    support::Status register_portal_shortcut(const std::string& normalized);
    std::unique_ptr<PortalShortcuts> portal_shortcuts_;
    bool no_shortcut_way_logged_ = false;
    // The start-up notification id of a second start, while its hook runs:
    // the window it brings up is presented with it (main thread only).
    std::string pending_startup_id_;

    // The away watch while one is on; main thread only.
    std::shared_ptr<AwayWatch> away_watch_;

    // notifications.cpp: where chosen actions go (set once, main thread only).
    platform::NotificationHandler notification_handler_;

    // Runs fn(record) on the main thread for the window `label`, or fails
    // when there is no such window.
    template <typename Fn>
    auto on_window(const std::string& label, Fn fn) -> std::invoke_result_t<Fn&, WindowRecord&> {
        using Out = std::invoke_result_t<Fn&, WindowRecord&>;
        return invoke_on_main([&]() -> Out {
            const auto record = find(label);
            if (!record || record->window == nullptr) return support::fail("no window labelled \"" + label + "\"");
            return fn(*record);
        });
    }
};

// Why WebKit's sandbox cannot start here; nothing when it can (web_sandbox.cpp).
std::optional<std::string> web_sandbox_refusal();

// Where the running executable lives (from /proc/self/exe).
support::Result<std::string> executable_path();

// The window of `record` in physical pixels; `outer` includes the frame.
platform::PhysicalPosition window_position(const WindowRecord& record, bool outer);
platform::PhysicalSize window_size(const WindowRecord& record, bool outer);
int scale_of(const WindowRecord& record);

}  // namespace kestrune::gtk
