// The in-memory platform for unit tests: records every call, holds scripted
// windows, monitors and URLs, and fails any operation it is told to fail.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace kestrune::fake {

using namespace kestrune::platform;
using support::fail;
using support::Result;
using support::Status;

class FakePlatform final : public Platform {
public:
    struct Window {
        std::string url;  // the committed document's: what webview_url reports
        // The target of a provisional load: what the view itself would report
        // as its URL while the old document (at `url`) still runs.
        std::optional<std::string> provisional_url;
        bool visible = true;
        bool minimized = false;
        bool focused = false;
        bool always_on_top = false;
        PhysicalPosition position;
        PhysicalSize size{800, 600};
        std::optional<double> zoom;
        std::vector<std::string> scripts;         // evaluated, in order
        std::optional<std::string> offline_html;  // the offline page last shown
        WindowEventHandler handler;
    };
    struct MenuItem {
        std::string text;
        bool enabled = true;
    };
    struct TrayIcon {
        TrayIconSpec spec;
        std::string title;
        std::string tooltip;
        std::optional<RgbaImage> icon;
        std::string icon_name;
        bool visible = true;
    };

    // Scripted state; tests read and change it directly (from the test thread).
    std::map<std::string, Window> windows;
    std::vector<Monitor> monitor_list;
    std::optional<Monitor> primary;
    std::optional<std::filesystem::path> config_directory;
    std::string proxy;  // what proxy_for_url answers: direct unless a test sets one
    std::vector<std::string> start_links;
    std::map<std::string, MenuItem> menu_items;
    std::map<std::string, std::vector<MenuEntry>> menus;
    std::map<std::string, TrayIcon> tray_icons;
    std::vector<FacilitySettings> facilities;
    Hooks hooks;
    std::optional<ShellConfig> built_with;
    std::map<std::string, std::function<void(const std::string&)>> listeners;
    std::vector<std::vector<std::string>> cli_args_handled;
    std::vector<std::string> opened_urls;
    std::vector<std::string> shortcuts;
    std::optional<int> exit_code;
    bool autostart_on = false;
    // When set, navigate only starts a provisional load; commit_load finishes it.
    bool loads_stay_provisional = false;
    // Whether a tray on the desktop shows visible icons (a panel is there).
    bool tray_host_present = true;
    int run_exit_code = 0;

    // Every call, as "operation" or "operation label" (for example "show main").
    std::vector<std::string> calls;
    // Called with each call as it is recorded, before its scripted failure
    // (a test's hook into the middle of a sequence; it must not call the fake).
    std::function<void(const std::string& call)> on_call;

    // Makes an operation fail with `error`: key "operation" for every label, or
    // "operation label" for one window or item.
    void fail(const std::string& key, std::string error = "scripted failure");
    void succeed(const std::string& key);

    Window& add_window(const std::string& label, const std::string& url, bool visible = true);
    // The window's provisional load commits: its target becomes the document.
    void commit_load(const std::string& label);
    std::vector<std::string> calls_snapshot();
    // The calls since the start (or the last forget_calls) that a backend
    // carries out on its main thread: every recorded call but the ones
    // answered from the backend's own copies, and the window lookups.
    std::vector<std::string> main_thread_calls();
    void forget_calls();
    std::size_t count(const std::string& call);
    // Delivers a window event the way the shell would; returns the handler's reply.
    WindowEventReply send_window_event(const std::string& label, const WindowEvent& event);

    // Shell
    void register_facility(const FacilitySettings& settings) override;
    void set_hooks(Hooks hooks) override;
    Status build(const ShellConfig& config) override;
    int run() override;

    // WindowShell
    bool has_window(const std::string& label) override;
    std::vector<std::string> window_labels() override;
    Result<std::string> webview_url(const std::string& label) override;
    Result<bool> webview_loading(const std::string& label) override;
    // Tests set windows' URLs directly: every wait answers at once that something may have changed.
    std::uint64_t wait_url_change(std::uint64_t seen, std::optional<std::chrono::milliseconds> timeout) override;
    Status navigate(const std::string& label, const std::string& url) override;
    Status eval_script(const std::string& label, const std::string& script) override;
    // Shows the page at the offline origin's URL, as the shell would once it loaded.
    Status show_offline_page(const std::string& label, const std::string& html) override;
    Status set_zoom(const std::string& label, double factor) override;
    Status show(const std::string& label) override;
    Status hide(const std::string& label) override;
    Status focus(const std::string& label) override;
    Status minimize(const std::string& label) override;
    Status unminimize(const std::string& label) override;
    Result<bool> is_visible(const std::string& label) override;
    Result<bool> is_minimized(const std::string& label) override;
    Status set_always_on_top(const std::string& label, bool on_top) override;
    Result<PhysicalPosition> outer_position(const std::string& label) override;
    Result<PhysicalSize> outer_size(const std::string& label) override;
    Status set_position(const std::string& label, PhysicalPosition position) override;
    Status set_size(const std::string& label, PhysicalSize size) override;
    Result<std::vector<Monitor>> monitors() override;
    Result<std::optional<Monitor>> primary_monitor() override;
    Result<std::optional<Monitor>> current_monitor(const std::string& label) override;
    Result<std::optional<Monitor>> monitor_from_point(double x, double y) override;
    Status on_window_event(const std::string& label, WindowEventHandler handler) override;
    Status set_dark_theme() override;

    // Tray
    Status create_menu_item(const std::string& id, const std::string& text, bool enabled) override;
    Status set_menu_item_text(const std::string& id, const std::string& text) override;
    Status create_menu(const std::string& menu_id, const std::vector<MenuEntry>& entries) override;
    Status create_tray_icon(TrayIconSpec spec) override;
    bool has_tray_icon(const std::string& id) override;
    Status set_tray_title(const std::string& id, const std::string& title) override;
    Status set_tray_tooltip(const std::string& id, const std::string& tooltip) override;
    Status set_tray_icon(const std::string& id, const RgbaImage& icon, const std::string& icon_name) override;
    Status set_tray_visible(const std::string& id, bool visible) override;
    Result<bool> is_tray_icon_shown(const std::string& id) override;
    Result<RgbaImage> decode_png(const std::vector<std::uint8_t>& png) override;

    // Facilities
    Result<std::filesystem::path> config_dir() override;
    Status open_with_system(const std::string& url) override;
    Result<std::vector<std::string>> start_urls() override;
    void handle_cli_args(const std::vector<std::string>& args) override;
    void listen(const std::string& event, std::function<void(const std::string&)> handler) override;
    Status enable_autostart() override;
    Result<bool> autostart_enabled() override;
    Result<std::string> proxy_for_url(const std::string& url) override;
    using Dialogs::ask_dialog;
    using Dialogs::message_dialog;
    Status message_dialog(const DialogText& text) override;
    Result<bool> ask_dialog(const DialogText& text, const QuestionButtons& buttons) override;
    Status register_shortcut(const std::string& normalized) override;
    Status unregister_shortcut(const std::string& normalized) override;
    void exit(int code) override;
    Status restart() override;
    void post_to_main(std::function<void()> fn) override;
    bool on_main_thread() override;

    // Connectivity: the handler given, which tests call to report a change.
    Status watch_connectivity(std::function<void(ConnectivityChange)> handler) override;
    std::function<void(ConnectivityChange)> connectivity_handler;

    // Dialog answers, consumed in order; an empty queue answers "no".
    std::vector<bool> dialog_answers;
    std::vector<std::string> dialogs;  // "title|text"
    struct DialogRecord {
        std::string title;
        std::string text;
        DialogKind kind = DialogKind::Info;
        std::vector<std::string> buttons;  // {"OK"} for messages, {yes, no} for questions
        std::string default_button{};      // the label of the button Enter answers with
        std::string secondary{};
        bool secondary_selectable = false;
    };
    std::vector<DialogRecord> dialog_records;
    // Runs while a dialog is "open", before it answers (from the calling thread).
    std::function<void()> while_dialog_open;

    // AwaySource: the watch started now (none when stopped), with the idle
    // time it was started with; away() delivers a report to its handler.
    Status start_away_watch(std::chrono::milliseconds idle_after, AwayHandler handler) override;
    void stop_away_watch() override;
    bool away_watching();
    std::optional<std::chrono::milliseconds> away_idle_after;
    // False when no watch is on (the report goes nowhere, as on the desktop).
    bool away(AwaySignal signal, std::int64_t at_ms);

    // Notifications: the ones on screen now by id (shown replaces, withdrawn
    // removes), every one shown in order, and the handler given; choose()
    // reports an action the way the desktop would. Scripted failures:
    // "show_notification". Calls: "show_notification <id>", "withdraw_notification <id>".
    void on_notification_action(NotificationHandler handler) override;
    Status show_notification(const Notification& notification) override;
    void withdraw_notification(const std::string& id) override;
    std::map<std::string, Notification> notifications_on_screen;
    std::vector<Notification> notifications_shown;
    bool choose(const std::string& notification_id, const std::string& action_id);

    // Desk: what read_desk answers (fail "read_desk" to make it fail).
    Result<DeskReading> read_desk() override;
    DeskReading desk;

    // Updater: obtaining fails with `updater_error` when set; each check
    // takes the next scripted result (an empty queue is "no update").
    Result<std::unique_ptr<UpdaterHandle>> obtain_updater(const std::string& running_version) override;
    std::optional<std::string> updater_error;
    std::vector<Result<CheckResult>> check_results;
    Status install_result;
    std::function<void()> while_installing;
    std::vector<std::string> obtained_for;  // running versions given
    int checks = 0;
    std::vector<UpdateDescriptor> installs;
    std::recursive_mutex updater_mutex;

private:
    // Records the call and reports a scripted failure for it, if any.
    std::optional<std::string> record(const std::string& operation, const std::string& label = "");
    Window* find(const std::string& label);

    std::recursive_mutex mutex_;
    std::map<std::string, std::string> failures_;
    AwayHandler away_handler_;
    NotificationHandler notification_handler_;
    // has_window and window_labels, as "has_window label" / "window_labels"
    // (kept apart from `calls`, which tests compare whole).
    std::vector<std::string> lookups_;
};

}  // namespace kestrune::fake
