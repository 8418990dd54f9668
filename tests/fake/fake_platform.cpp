#include "fake/fake_platform.hpp"

#include <algorithm>

namespace kestrune::fake {

namespace {
const char* no_window = "no such window";
}

void FakePlatform::fail(const std::string& key, std::string error) {
    std::lock_guard lock(mutex_);
    failures_[key] = std::move(error);
}

void FakePlatform::succeed(const std::string& key) {
    std::lock_guard lock(mutex_);
    failures_.erase(key);
}

std::optional<std::string> FakePlatform::record(const std::string& operation, const std::string& label) {
    std::lock_guard lock(mutex_);
    const std::string call = label.empty() ? operation : operation + " " + label;
    calls.push_back(call);
    if (on_call) on_call(call);
    if (auto it = failures_.find(call); it != failures_.end()) return it->second;
    if (auto it = failures_.find(operation); it != failures_.end()) return it->second;
    return std::nullopt;
}

FakePlatform::Window* FakePlatform::find(const std::string& label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
}

FakePlatform::Window& FakePlatform::add_window(const std::string& label, const std::string& url, bool visible) {
    std::lock_guard lock(mutex_);
    Window& w = windows[label];
    w.url = url;
    w.visible = visible;
    return w;
}

void FakePlatform::commit_load(const std::string& label) {
    std::lock_guard lock(mutex_);
    Window* w = find(label);
    if (w == nullptr || !w->provisional_url) return;
    w->url = *w->provisional_url;
    w->provisional_url.reset();
}

std::vector<std::string> FakePlatform::calls_snapshot() {
    std::lock_guard lock(mutex_);
    return calls;
}

std::vector<std::string> FakePlatform::main_thread_calls() {
    // Answered without the main thread by the backend.
    static const std::vector<std::string> off_main = {"webview_url", "webview_loading", "wait_url_change",
                                                      "decode_png"};
    std::lock_guard lock(mutex_);
    std::vector<std::string> out = lookups_;
    for (const auto& call : calls) {
        const std::string operation = call.substr(0, call.find(' '));
        if (std::find(off_main.begin(), off_main.end(), operation) == off_main.end()) out.push_back(call);
    }
    return out;
}

void FakePlatform::forget_calls() {
    std::lock_guard lock(mutex_);
    calls.clear();
    lookups_.clear();
}

std::size_t FakePlatform::count(const std::string& call) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

WindowEventReply FakePlatform::send_window_event(const std::string& label, const WindowEvent& event) {
    WindowEventHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (Window* w = find(label)) handler = w->handler;
    }
    return handler ? handler(event) : WindowEventReply::Proceed;
}

// Shell

void FakePlatform::register_facility(const FacilitySettings& settings) {
    (void)record("register_facility");
    std::lock_guard lock(mutex_);
    facilities.push_back(settings);
}

void FakePlatform::set_hooks(Hooks h) {
    (void)record("set_hooks");
    std::lock_guard lock(mutex_);
    hooks = std::move(h);
}

Status FakePlatform::build(const ShellConfig& config) {
    if (auto error = record("build")) return support::fail(*error);
    std::lock_guard lock(mutex_);
    built_with = config;
    for (const auto& w : config.windows) {
        Window& window = windows[w.label];
        window.url = w.url;
        window.visible = w.visible;
        window.focused = w.focus;
        window.size = {static_cast<std::uint32_t>(w.width), static_cast<std::uint32_t>(w.height)};
    }
    return {};
}

int FakePlatform::run() {
    (void)record("run");
    if (hooks.run_event) (void)hooks.run_event({RunEventKind::Ready, std::nullopt});
    if (hooks.setup) hooks.setup();
    return run_exit_code;
}

// WindowShell

bool FakePlatform::has_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    lookups_.push_back("has_window " + label);
    return find(label) != nullptr;
}

std::vector<std::string> FakePlatform::window_labels() {
    std::lock_guard lock(mutex_);
    lookups_.push_back("window_labels");
    std::vector<std::string> labels;
    for (const auto& [label, w] : windows) labels.push_back(label);
    return labels;
}

#define FAKE_WINDOW_OP(name)                                            \
    if (auto error = record(name, label)) return support::fail(*error); \
    std::lock_guard lock(mutex_);                                       \
    Window* w = find(label);                                            \
    if (w == nullptr) return support::fail(no_window);

Result<std::string> FakePlatform::webview_url(const std::string& label) {
    FAKE_WINDOW_OP("webview_url");
    return w->url;
}

Result<bool> FakePlatform::webview_loading(const std::string& label) {
    FAKE_WINDOW_OP("webview_loading");
    return w->provisional_url.has_value();
}

std::uint64_t FakePlatform::wait_url_change(std::uint64_t seen, std::optional<std::chrono::milliseconds>) {
    (void)record("wait_url_change", "");
    return seen + 1;
}

Status FakePlatform::navigate(const std::string& label, const std::string& url) {
    FAKE_WINDOW_OP("navigate");
    if (loads_stay_provisional) {
        w->provisional_url = url;
    } else {
        w->url = url;
        w->provisional_url.reset();
    }
    return {};
}

Status FakePlatform::show_offline_page(const std::string& label, const std::string& html) {
    FAKE_WINDOW_OP("show_offline_page");
    w->offline_html = html;
    w->url = std::string(offline_page_scheme) + "://" + label + "/";
    w->provisional_url.reset();
    return {};
}

Status FakePlatform::watch_connectivity(std::function<void(ConnectivityChange)> handler) {
    if (auto error = record("watch_connectivity")) return support::fail(*error);
    std::lock_guard lock(mutex_);
    connectivity_handler = std::move(handler);
    return {};
}

Status FakePlatform::eval_script(const std::string& label, const std::string& script) {
    FAKE_WINDOW_OP("eval_script");
    w->scripts.push_back(script);
    return {};
}

Status FakePlatform::set_zoom(const std::string& label, double factor) {
    FAKE_WINDOW_OP("set_zoom");
    w->zoom = factor;
    return {};
}

Status FakePlatform::show(const std::string& label) {
    FAKE_WINDOW_OP("show");
    w->visible = true;
    return {};
}

Status FakePlatform::hide(const std::string& label) {
    FAKE_WINDOW_OP("hide");
    w->visible = false;
    return {};
}

Status FakePlatform::focus(const std::string& label) {
    FAKE_WINDOW_OP("focus");
    for (auto& [other, window] : windows) window.focused = false;
    w->focused = true;
    return {};
}

Status FakePlatform::minimize(const std::string& label) {
    FAKE_WINDOW_OP("minimize");
    w->minimized = true;
    return {};
}

Status FakePlatform::unminimize(const std::string& label) {
    FAKE_WINDOW_OP("unminimize");
    w->minimized = false;
    return {};
}

Result<bool> FakePlatform::is_visible(const std::string& label) {
    FAKE_WINDOW_OP("is_visible");
    return w->visible;
}

Result<bool> FakePlatform::is_minimized(const std::string& label) {
    FAKE_WINDOW_OP("is_minimized");
    return w->minimized;
}

Status FakePlatform::set_always_on_top(const std::string& label, bool on_top) {
    FAKE_WINDOW_OP("set_always_on_top");
    w->always_on_top = on_top;
    return {};
}

Result<PhysicalPosition> FakePlatform::outer_position(const std::string& label) {
    FAKE_WINDOW_OP("outer_position");
    return w->position;
}

Result<PhysicalSize> FakePlatform::outer_size(const std::string& label) {
    FAKE_WINDOW_OP("outer_size");
    return w->size;
}

Status FakePlatform::set_position(const std::string& label, PhysicalPosition position) {
    FAKE_WINDOW_OP("set_position");
    w->position = position;
    return {};
}

Status FakePlatform::set_size(const std::string& label, PhysicalSize size) {
    FAKE_WINDOW_OP("set_size");
    w->size = size;
    return {};
}

Status FakePlatform::on_window_event(const std::string& label, WindowEventHandler handler) {
    FAKE_WINDOW_OP("on_window_event");
    w->handler = std::move(handler);
    return {};
}

#undef FAKE_WINDOW_OP

Result<std::vector<Monitor>> FakePlatform::monitors() {
    if (auto error = record("monitors")) return support::fail(*error);
    std::lock_guard lock(mutex_);
    return monitor_list;
}

Result<std::optional<Monitor>> FakePlatform::primary_monitor() {
    if (auto error = record("primary_monitor")) return support::fail(*error);
    std::lock_guard lock(mutex_);
    return primary;
}

Result<std::optional<Monitor>> FakePlatform::current_monitor(const std::string& label) {
    if (auto error = record("current_monitor", label)) return support::fail(*error);
    std::lock_guard lock(mutex_);
    const Window* w = find(label);
    if (w == nullptr) return support::fail(no_window);
    for (const auto& m : monitor_list) {
        const double x = w->position.x, y = w->position.y;
        if (x >= m.position.x && x < m.position.x + double(m.size.width) && y >= m.position.y &&
            y < m.position.y + double(m.size.height))
            return std::optional<Monitor>(m);
    }
    return std::optional<Monitor>();
}

Result<std::optional<Monitor>> FakePlatform::monitor_from_point(double x, double y) {
    if (auto error = record("monitor_from_point")) return support::fail(*error);
    std::lock_guard lock(mutex_);
    for (const auto& m : monitor_list)
        if (x >= m.position.x && x < m.position.x + double(m.size.width) && y >= m.position.y &&
            y < m.position.y + double(m.size.height))
            return std::optional<Monitor>(m);
    return std::optional<Monitor>();
}

Status FakePlatform::set_dark_theme() {
    if (auto error = record("set_dark_theme")) return support::fail(*error);
    return {};
}

// Tray

Status FakePlatform::create_menu_item(const std::string& id, const std::string& text, bool enabled) {
    if (auto error = record("create_menu_item", id)) return support::fail(*error);
    std::lock_guard lock(mutex_);
    menu_items[id] = {text, enabled};
    return {};
}

Status FakePlatform::set_menu_item_text(const std::string& id, const std::string& text) {
    if (auto error = record("set_menu_item_text", id)) return support::fail(*error);
    std::lock_guard lock(mutex_);
    auto it = menu_items.find(id);
    if (it == menu_items.end()) return support::fail("no such menu item");
    it->second.text = text;
    return {};
}

Status FakePlatform::create_menu(const std::string& menu_id, const std::vector<MenuEntry>& entries) {
    if (auto error = record("create_menu", menu_id)) return support::fail(*error);
    std::lock_guard lock(mutex_);
    menus[menu_id] = entries;
    return {};
}

Status FakePlatform::create_tray_icon(TrayIconSpec spec) {
    if (auto error = record("create_tray_icon", spec.id)) return support::fail(*error);
    std::lock_guard lock(mutex_);
    TrayIcon icon;
    icon.title = spec.title;
    icon.tooltip = spec.tooltip;
    icon.icon = spec.icon;
    icon.icon_name = spec.icon_name;
    icon.spec = std::move(spec);
    tray_icons[icon.spec.id] = std::move(icon);
    return {};
}

bool FakePlatform::has_tray_icon(const std::string& id) {
    std::lock_guard lock(mutex_);
    return tray_icons.contains(id);
}

#define FAKE_TRAY_OP(name)                                           \
    if (auto error = record(name, id)) return support::fail(*error); \
    std::lock_guard lock(mutex_);                                    \
    auto it = tray_icons.find(id);                                   \
    if (it == tray_icons.end()) return support::fail("no such tray icon");

Status FakePlatform::set_tray_title(const std::string& id, const std::string& title) {
    FAKE_TRAY_OP("set_tray_title");
    it->second.title = title;
    return {};
}

Status FakePlatform::set_tray_tooltip(const std::string& id, const std::string& tooltip) {
    FAKE_TRAY_OP("set_tray_tooltip");
    it->second.tooltip = tooltip;
    return {};
}

Status FakePlatform::set_tray_icon(const std::string& id, const RgbaImage& image, const std::string& icon_name) {
    FAKE_TRAY_OP("set_tray_icon");
    it->second.icon = image;
    it->second.icon_name = icon_name;
    return {};
}

Status FakePlatform::set_tray_visible(const std::string& id, bool visible) {
    FAKE_TRAY_OP("set_tray_visible");
    it->second.visible = visible;
    return {};
}

Result<bool> FakePlatform::is_tray_icon_shown(const std::string& id) {
    FAKE_TRAY_OP("is_tray_icon_shown");
    return it->second.visible && tray_host_present;
}

#undef FAKE_TRAY_OP

Result<RgbaImage> FakePlatform::decode_png(const std::vector<std::uint8_t>& png) {
    if (auto error = record("decode_png")) return support::fail(*error);
    // Not a decoder: an image whose first byte tells the images apart.
    RgbaImage image{44, 44, std::vector<std::uint8_t>(44 * 44 * 4, 0)};
    if (!png.empty()) image.rgba[0] = static_cast<std::uint8_t>(png.size() & 0xff);
    image.rgba[1] = static_cast<std::uint8_t>((png.size() >> 8) & 0xff);
    return image;
}

// Facilities

Result<std::filesystem::path> FakePlatform::config_dir() {
    std::lock_guard lock(mutex_);
    if (auto it = failures_.find("config_dir"); it != failures_.end()) return support::fail(it->second);
    if (!config_directory) return support::fail("no configuration directory");
    return *config_directory;
}

Status FakePlatform::open_with_system(const std::string& url) {
    if (auto error = record("open_with_system")) return support::fail(*error);
    std::lock_guard lock(mutex_);
    opened_urls.push_back(url);
    return {};
}

Result<std::vector<std::string>> FakePlatform::start_urls() {
    if (auto error = record("start_urls")) return support::fail(*error);
    std::lock_guard lock(mutex_);
    return start_links;
}

void FakePlatform::handle_cli_args(const std::vector<std::string>& args) {
    (void)record("handle_cli_args");
    std::lock_guard lock(mutex_);
    cli_args_handled.push_back(args);
}

void FakePlatform::listen(const std::string& event, std::function<void(const std::string&)> handler) {
    (void)record("listen", event);
    std::lock_guard lock(mutex_);
    listeners[event] = std::move(handler);
}

Status FakePlatform::enable_autostart() {
    if (auto error = record("enable_autostart")) return support::fail(*error);
    std::lock_guard lock(mutex_);
    autostart_on = true;
    return {};
}

Result<bool> FakePlatform::autostart_enabled() {
    if (auto error = record("autostart_enabled")) return support::fail(*error);
    std::lock_guard lock(mutex_);
    return autostart_on;
}

Result<std::string> FakePlatform::proxy_for_url(const std::string& url) {
    if (auto error = record("proxy_for_url", url)) return support::fail(*error);
    std::lock_guard lock(mutex_);
    return proxy;
}

Status FakePlatform::message_dialog(const DialogText& text) {
    if (auto error = record("message_dialog")) return support::fail(*error);
    std::function<void()> open;
    {
        std::lock_guard lock(mutex_);
        dialogs.push_back(text.title + "|" + text.text);
        dialog_records.push_back(
            {text.title, text.text, text.kind, {"OK"}, "OK", text.secondary, text.secondary_selectable});
        open = while_dialog_open;
    }
    if (open) open();
    return {};
}

Result<bool> FakePlatform::ask_dialog(const DialogText& text, const QuestionButtons& buttons) {
    if (auto error = record("ask_dialog")) return support::fail(*error);
    std::function<void()> open;
    {
        std::lock_guard lock(mutex_);
        dialogs.push_back(text.title + "|" + text.text);
        const std::string& default_label =
            buttons.default_button == DialogDefault::Yes ? buttons.yes_label : buttons.no_label;
        dialog_records.push_back({text.title,
                                  text.text,
                                  text.kind,
                                  {buttons.yes_label, buttons.no_label},
                                  default_label,
                                  text.secondary,
                                  text.secondary_selectable});
        open = while_dialog_open;
    }
    if (open) open();
    std::lock_guard lock(mutex_);
    if (dialog_answers.empty()) return false;
    const bool answer = dialog_answers.front();
    dialog_answers.erase(dialog_answers.begin());
    return answer;
}

Status FakePlatform::register_shortcut(const std::string& normalized) {
    if (auto error = record("register_shortcut", normalized)) return support::fail(*error);
    std::lock_guard lock(mutex_);
    shortcuts.push_back(normalized);
    return {};
}

Status FakePlatform::unregister_shortcut(const std::string& normalized) {
    if (auto error = record("unregister_shortcut", normalized)) return support::fail(*error);
    std::lock_guard lock(mutex_);
    std::erase(shortcuts, normalized);
    return {};
}

void FakePlatform::exit(int code) {
    (void)record("exit");
    std::lock_guard lock(mutex_);
    exit_code = code;
}

Status FakePlatform::restart() {
    if (auto error = record("restart")) return support::fail(*error);
    return {};
}

void FakePlatform::post_to_main(std::function<void()> fn) {
    (void)record("post_to_main");
    fn();
}

bool FakePlatform::on_main_thread() { return true; }

Status FakePlatform::start_away_watch(std::chrono::milliseconds idle_after, AwayHandler handler) {
    if (auto error = record("start_away_watch")) return support::fail(*error);
    std::lock_guard lock(mutex_);
    away_idle_after = idle_after;
    away_handler_ = std::move(handler);
    return {};
}

void FakePlatform::stop_away_watch() {
    (void)record("stop_away_watch");
    std::lock_guard lock(mutex_);
    away_idle_after.reset();
    away_handler_ = nullptr;
}

bool FakePlatform::away_watching() {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(away_handler_);
}

bool FakePlatform::away(AwaySignal signal, std::int64_t at_ms) {
    AwayHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = away_handler_;
    }
    if (!handler) return false;
    handler(AwayEvent{signal, at_ms});
    return true;
}

void FakePlatform::on_notification_action(NotificationHandler handler) {
    std::lock_guard lock(mutex_);
    notification_handler_ = std::move(handler);
}

Status FakePlatform::show_notification(const Notification& notification) {
    if (auto error = record("show_notification", notification.id)) return support::fail(*error);
    std::lock_guard lock(mutex_);
    notifications_on_screen[notification.id] = notification;
    notifications_shown.push_back(notification);
    return {};
}

void FakePlatform::withdraw_notification(const std::string& id) {
    (void)record("withdraw_notification", id);
    std::lock_guard lock(mutex_);
    notifications_on_screen.erase(id);
}

bool FakePlatform::choose(const std::string& notification_id, const std::string& action_id) {
    NotificationHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = notification_handler_;
        // The desktop takes a notification off the screen once it was acted on.
        notifications_on_screen.erase(notification_id);
    }
    if (!handler) return false;
    handler(notification_id, action_id);
    return true;
}

Result<DeskReading> FakePlatform::read_desk() {
    if (auto error = record("read_desk")) return support::fail(*error);
    std::lock_guard lock(mutex_);
    return desk;
}

namespace {

class FakeUpdater final : public UpdaterHandle {
public:
    explicit FakeUpdater(FakePlatform& platform) : platform_(platform) {}
    Result<CheckResult> check() override {
        std::lock_guard lock(platform_.updater_mutex);
        ++platform_.checks;
        if (platform_.check_results.empty()) return CheckResult{};
        auto result = platform_.check_results.front();
        platform_.check_results.erase(platform_.check_results.begin());
        return result;
    }
    Status download_and_install(const UpdateDescriptor& update) override {
        std::function<void()> during;
        {
            std::lock_guard lock(platform_.updater_mutex);
            platform_.installs.push_back(update);
            during = platform_.while_installing;
        }
        if (during) during();
        std::lock_guard lock(platform_.updater_mutex);
        return platform_.install_result;
    }

private:
    FakePlatform& platform_;
};

}  // namespace

Result<std::unique_ptr<UpdaterHandle>> FakePlatform::obtain_updater(const std::string& running_version) {
    if (auto error = record("obtain_updater")) return support::fail(*error);
    std::lock_guard lock(updater_mutex);
    obtained_for.push_back(running_version);
    if (updater_error) return support::fail(*updater_error);
    return std::unique_ptr<UpdaterHandle>(std::make_unique<FakeUpdater>(*this));
}

}  // namespace kestrune::fake
