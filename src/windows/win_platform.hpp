// The Windows window shell: top-level Win32 windows (one per label), a
// message-only window that owns the loop and the facilities' messages, and
// the facilities (single instance, tray, shortcut, launch at login, deep
// links, dialogs, time away, connectivity, notifications, updates).
//
// Every public operation may be called from any thread; window work is
// carried out on the main thread (inline when already there). Each facility
// keeps its own state in a record of its own, defined beside its code.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/platform.hpp"
#include "platform/shell.hpp"
#include "support/committed_urls.hpp"
#include "support/event_listeners.hpp"
#include "windows/handles.hpp"
#include "windows/main_thread.hpp"

struct ICoreWebView2Environment;
struct ICoreWebView2Controller;

namespace kestrune::windows {

// Per-facility records, each defined in the facility's own header.
struct WindowRecord;       // top_windows.hpp
struct SingleInstance;     // single_instance.hpp
struct TrayArea;           // tray_area.hpp
struct HotKeys;            // hotkeys.hpp
struct SessionWatch;       // away_watch.hpp
struct ConnectivityWatch;  // connectivity_watch.hpp
struct WebShell;           // web_shell.hpp
struct WebView;            // web_shell.hpp

class WinPlatform final : public platform::Platform {
public:
    explicit WinPlatform(std::vector<std::string> argv);
    ~WinPlatform() override;

    // Shell (application.cpp)
    void register_facility(const platform::FacilitySettings& settings) override;
    void set_hooks(platform::Hooks hooks) override;
    support::Status build(const platform::ShellConfig& config) override;
    int run() override;

    // WindowShell (windows.cpp, webview.cpp)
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
    // monitors.cpp
    support::Result<std::vector<platform::Monitor>> monitors() override;
    support::Result<std::optional<platform::Monitor>> primary_monitor() override;
    support::Result<std::optional<platform::Monitor>> current_monitor(const std::string& label) override;
    support::Result<std::optional<platform::Monitor>> monitor_from_point(double x, double y) override;
    support::Status on_window_event(const std::string& label, platform::WindowEventHandler handler) override;
    support::Status set_dark_theme() override;

    // Tray (tray.cpp)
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

    // Paths (paths.cpp), ShellOpen (shell_open.cpp)
    support::Result<std::filesystem::path> config_dir() override;
    support::Status open_with_system(const std::string& url) override;

    // DeepLinks (deep_links.cpp)
    support::Result<std::vector<std::string>> start_urls() override;
    void handle_cli_args(const std::vector<std::string>& args) override;
    void listen(const std::string& event, std::function<void(const std::string&)> handler) override;

    // Autostart (autostart.cpp)
    support::Status enable_autostart() override;
    support::Result<bool> autostart_enabled() override;

    // Network (proxy.cpp)
    support::Result<std::string> proxy_for_url(const std::string& url) override;

    // Dialogs (dialogs.cpp)
    using platform::Dialogs::ask_dialog;
    using platform::Dialogs::message_dialog;
    support::Status message_dialog(const platform::DialogText& text) override;
    support::Result<bool> ask_dialog(const platform::DialogText& text,
                                     const platform::QuestionButtons& buttons) override;

    // GlobalShortcut (shortcut.cpp)
    support::Status register_shortcut(const std::string& normalized) override;
    support::Status unregister_shortcut(const std::string& normalized) override;

    // Updater (updater.cpp)
    support::Result<std::unique_ptr<platform::UpdaterHandle>> obtain_updater(
        const std::string& running_version) override;

    // AwaySource (away_watch.cpp), Desk (desk_reading.cpp)
    support::Status start_away_watch(std::chrono::milliseconds idle_after, platform::AwayHandler handler) override;
    void stop_away_watch() override;
    support::Result<platform::DeskReading> read_desk() override;

    // Notifications (notifications.cpp)
    void on_notification_action(platform::NotificationHandler handler) override;
    support::Status show_notification(const platform::Notification& notification) override;
    void withdraw_notification(const std::string& id) override;

    // Connectivity (connectivity.cpp)
    support::Status watch_connectivity(std::function<void(platform::ConnectivityChange)> handler) override;
    // Where the system's network notifications land, posted to the main thread (connectivity.cpp).
    void network_changed();

    // Lifecycle (application.cpp)
    void exit(int code) override;
    support::Status restart() override;
    void post_to_main(std::function<void()> fn) override;
    bool on_main_thread() override;

    // The message-only window's procedure (application.cpp): every message
    // of the facilities comes here and goes to the facility it belongs to.
    LRESULT on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // The top-level windows' procedure (windows.cpp): an answer for the
    // messages it handles, nothing for the system's default handling.
    std::optional<LRESULT> top_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    // application.cpp
    void start_primary();
    void finish_exit(int code);
    void log(const std::string& message) const;
    void hide_tray_icons();  // tray.cpp: every icon leaves the notification area
    // tray.cpp: the hidden tray window's procedure, its icons' events, the menu.
    static LRESULT CALLBACK tray_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void tray_icon_event(UINT event, UINT uid, POINT anchor);
    void show_tray_menu(const std::string& icon_id, POINT anchor);
    void show_pending_tray_image();
    void balloon_clicked();    // notifications.cpp
    void save_window_state();  // window_state.cpp

    // Each facility's share of the message-only window's messages: an answer
    // when the message was its own, nothing otherwise (main thread).
    std::optional<LRESULT> single_instance_message(UINT message, WPARAM wparam, LPARAM lparam);  // single_instance.cpp
    std::optional<LRESULT> tray_message(UINT message, WPARAM wparam, LPARAM lparam);             // tray.cpp
    std::optional<LRESULT> hotkey_message(UINT message, WPARAM wparam, LPARAM lparam);           // shortcut.cpp
    std::optional<LRESULT> session_message(UINT message, WPARAM wparam, LPARAM lparam);          // away_watch.cpp
    std::optional<LRESULT> power_message(UINT message, WPARAM wparam, LPARAM lparam);            // connectivity.cpp
    std::optional<LRESULT> installer_message(UINT message, WPARAM wparam, LPARAM lparam);        // updater.cpp

    // single_instance.cpp: takes the session's mutex; false when another
    // instance holds it (its window then has this start's arguments).
    support::Result<bool> claim_single_instance();
    // Lets go of the mutex, so that a new start becomes the running instance (restart).
    void release_single_instance();

    // windows.cpp
    void create_windows();
    std::shared_ptr<WindowRecord> find(const std::string& label) const;
    std::shared_ptr<WindowRecord> find(HWND window) const;
    std::shared_ptr<WindowRecord> create_window(const platform::WindowConfig& config);
    void forget_window(HWND window);
    void on_last_window_gone();
    void deliver(const std::shared_ptr<WindowRecord>& record, const platform::WindowEvent& event);
    void report_geometry(const std::shared_ptr<WindowRecord>& record);
    // Runs fn with the window labelled `label` on the main thread; fails when there is none.
    template <typename Fn>
    auto on_window(const std::string& label, Fn fn) -> std::invoke_result_t<Fn&, WindowRecord&>;
    bool dark_windows_ = false;

    // window_state.cpp
    void restore_window_state(WindowRecord& record);
    void note_geometry(WindowRecord& record);
    void schedule_state_save(WindowRecord& record);

    // The webviews (webview.cpp, web_*.cpp, runtime_missing.cpp; main thread).
public:
    // windows.cpp calls it once for each window it makes: the window's
    // webview, or where the runtime is missing the native answer, fills its
    // client area from then on.
    void attach_webview(const std::string& label, HWND window);
    // The web host windows' procedure (web_environment.cpp).
    LRESULT web_host_message(WebView& view, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Posts an answer to the page of window `label` while it shows `document` (web_bridge.cpp).
    void post_web_answer(const std::string& label, std::uint64_t document, const std::wstring& text);

private:
    void start_web_environment();  // web_environment.cpp
    void web_environment_created(HRESULT result, ICoreWebView2Environment* environment);
    void create_controller(WebView& view);
    void controller_created(const std::string& label, HRESULT result, ICoreWebView2Controller* controller);
    void web_runtime_missing(const std::string& reason);  // runtime_missing.cpp
    void show_runtime_notice(WebView& view);
    void open_runtime_download(WebView& view);
    void layout_web_host(WebView& view);
    HBRUSH background_brush(const WebView& view);
    void attach_web_events(WebView& view);  // web_events.cpp
    void restart_web_environment();
    void attach_web_bridge(WebView& view);  // web_bridge.cpp
    void page_operation(WebView& view, const std::string& operation, const nlohmann::json& args,
                        platform::CommandResponder respond);   // web_page_api.cpp
    void request_load(WebView& view, const std::string& url);  // webview.cpp
    WebView* find_view(const std::string& label) const;

    // deep_links.cpp
    void register_scheme_handler();

    std::vector<std::string> argv_;
    std::filesystem::path executable_;  // this program, as a full path
    std::vector<platform::FacilitySettings> facilities_;
    platform::FacilitySettings updater_settings_;
    std::vector<std::string> skip_initial_restore_;
    std::vector<std::string> launch_args_;
    platform::Hooks hooks_;
    platform::ShellConfig config_;

    UniqueWindow message_window_;
    bool primary_started_ = false;
    bool exiting_ = false;
    int exit_code_ = 0;

    std::unique_ptr<SingleInstance> single_instance_;
    std::map<std::string, std::shared_ptr<WindowRecord>> windows_;  // main thread only
    std::unique_ptr<TrayArea> tray_;
    std::unique_ptr<HotKeys> hotkeys_;
    std::unique_ptr<SessionWatch> session_watch_;
    std::unique_ptr<ConnectivityWatch> connectivity_;
    std::unique_ptr<WebShell> web_;

    // The URL of the document each webview shows, kept from its navigation
    // events on the main thread; any thread reads it (webview_url).
    support::CommittedUrls committed_;

    support::EventListeners listeners_;

    // Where chosen notification actions go (set once).
    platform::NotificationHandler notification_handler_;
};

// The running executable's full path.
support::Result<std::filesystem::path> executable_path();

}  // namespace kestrune::windows
