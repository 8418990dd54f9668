// The shell's own page API: read-only window, webview and monitor values as
// JSON, opening links with the system's handler, toggling maximize, the
// developer tools and printing. The permission check has already passed.
#include <functional>
#include <map>

#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/monitors.hpp"
#include "linux/gtk/shell_open.hpp"
#include "support/shell_links.hpp"

namespace kestrune::gtk {

namespace {

using nlohmann::json;
using Answer = std::expected<json, std::string>;

constexpr const char* unopenable_message = "Only web, mail and phone links can be opened.";

json position_json(platform::PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
json size_json(platform::PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }

json monitor_json(const std::optional<platform::Monitor>& monitor) {
    if (!monitor) return nullptr;
    return {{"name", monitor->name},
            {"position", position_json(monitor->position)},
            {"size", size_json(monitor->size)},
            {"scaleFactor", monitor->scale_factor}};
}

template <typename T>
Answer monitor_answer(const support::Result<std::optional<T>>& result) {
    if (!result) return std::unexpected(result.error());
    return monitor_json(*result);
}

bool prefers_dark() {
    gboolean dark = FALSE;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark != FALSE;
}

std::optional<double> number_arg(const json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

}  // namespace

void GtkPlatform::toggle_devtools(const std::shared_ptr<WindowRecord>& record) {
    WebKitSettings* settings = webkit_web_view_get_settings(record->webview);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(record->webview);
    if (record->inspector_open) {
        webkit_web_inspector_close(inspector);
        record->inspector_open = false;
    } else {
        webkit_web_inspector_show(inspector);
        record->inspector_open = true;
    }
}

void GtkPlatform::page_operation(const std::shared_ptr<WindowRecord>& caller, const std::string& operation,
                                 const json& args, platform::CommandResponder respond) {
    // The window an operation reads: the one named by "label", or the caller's.
    std::shared_ptr<WindowRecord> target = caller;
    if (const auto it = args.find("label"); it != args.end() && it->is_string()) {
        target = find(it->get<std::string>());
        if (!target || target->window == nullptr) {
            respond(std::unexpected("There is no window labelled \"" + it->get<std::string>() + "\"."));
            return;
        }
    }
    GtkWindow* window = target->window;
    GtkWidget* widget = GTK_WIDGET(window);
    const auto& config = target->config;

    using Op = std::function<Answer()>;
    const std::map<std::string, Op> operations{
        // open with the system's handler
        {"system.open",
         [&]() -> Answer {
             const auto it = args.find("url");
             if (it == args.end() || !it->is_string()) return std::unexpected("system.open needs a \"url\" text.");
             const auto url = support::openable_url(it->get<std::string>());
             if (!url) return std::unexpected(unopenable_message);
             if (auto opened = launch_default_for_uri(*url); !opened) return std::unexpected(opened.error());
             return nullptr;
         }},
        // webview
        {"webview.list",
         [&]() -> Answer {
             json list = json::array();
             for (const auto& label : window_labels()) list.push_back({{"label", label}, {"windowLabel", label}});
             return list;
         }},
        {"webview.position",
         [&]() -> Answer {
             int x = 0, y = 0;
             (void)gtk_widget_translate_coordinates(GTK_WIDGET(target->webview), widget, 0, 0, &x, &y);
             const int scale = scale_of(*target);
             return position_json({x * scale, y * scale});
         }},
        {"webview.size",
         [&]() -> Answer {
             const int scale = scale_of(*target);
             return size_json(
                 {static_cast<std::uint32_t>(gtk_widget_get_allocated_width(GTK_WIDGET(target->webview)) * scale),
                  static_cast<std::uint32_t>(gtk_widget_get_allocated_height(GTK_WIDGET(target->webview)) * scale)});
         }},
        {"webview.toggleDevtools",
         [&]() -> Answer {
             toggle_devtools(target);
             return nullptr;
         }},
        // window geometry and monitors
        {"window.innerPosition", [&]() -> Answer { return position_json(window_position(*target, false)); }},
        {"window.outerPosition", [&]() -> Answer { return position_json(window_position(*target, true)); }},
        {"window.innerSize", [&]() -> Answer { return size_json(window_size(*target, false)); }},
        {"window.outerSize", [&]() -> Answer { return size_json(window_size(*target, true)); }},
        {"window.scaleFactor", [&]() -> Answer { return scale_of(*target); }},
        {"monitor.current", [&]() -> Answer { return monitor_answer(current_monitor(config.label)); }},
        {"monitor.primary", [&]() -> Answer { return monitor_answer(primary_monitor()); }},
        {"monitor.fromPoint",
         [&]() -> Answer {
             const auto x = number_arg(args, "x"), y = number_arg(args, "y");
             if (!x || !y) return std::unexpected("monitor.fromPoint needs the numbers \"x\" and \"y\".");
             return monitor_answer(monitor_from_point(*x, *y));
         }},
        {"monitor.all",
         [&]() -> Answer {
             const auto list = list_monitors();
             if (!list) return std::unexpected(list.error());
             json out = json::array();
             for (const auto& m : *list) out.push_back(monitor_json(m));
             return out;
         }},
        {"cursor.position",
         [&]() -> Answer {
             GdkDisplay* display = gtk_widget_get_display(widget);
             GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
             GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
             if (pointer == nullptr) return std::unexpected("There is no pointer.");
             int x = 0, y = 0;
             gdk_device_get_position(pointer, nullptr, &x, &y);
             const int scale = scale_of(*target);
             return position_json({x * scale, y * scale});
         }},
        // window state
        {"window.list",
         [&]() -> Answer {
             json list = json::array();
             for (const auto& label : window_labels()) list.push_back(label);
             return list;
         }},
        {"window.isAlwaysOnTop", [&]() -> Answer { return target->always_on_top; }},
        {"window.isClosable", [&]() -> Answer { return gtk_window_get_deletable(window) != FALSE; }},
        {"window.isDecorated", [&]() -> Answer { return gtk_window_get_decorated(window) != FALSE; }},
        {"window.isEnabled", [&]() -> Answer { return gtk_widget_is_sensitive(widget) != FALSE; }},
        {"window.isFocused", [&]() -> Answer { return gtk_window_is_active(window) != FALSE; }},
        {"window.isFullscreen", [&]() -> Answer { return (target->state & GDK_WINDOW_STATE_FULLSCREEN) != 0; }},
        {"window.isMaximizable",
         [&]() -> Answer { return config.maximizable && gtk_window_get_resizable(window) != FALSE; }},
        {"window.isMaximized", [&]() -> Answer { return gtk_window_is_maximized(window) != FALSE; }},
        {"window.isMinimizable", [&]() -> Answer { return config.minimizable; }},
        {"window.isMinimized", [&]() -> Answer { return (target->state & GDK_WINDOW_STATE_ICONIFIED) != 0; }},
        {"window.isResizable", [&]() -> Answer { return gtk_window_get_resizable(window) != FALSE; }},
        {"window.isVisible", [&]() -> Answer { return gtk_widget_get_visible(widget) != FALSE; }},
        {"window.theme", [&]() -> Answer { return prefers_dark() ? "dark" : "light"; }},
        {"window.title",
         [&]() -> Answer {
             const char* title = gtk_window_get_title(window);
             return std::string(title ? title : "");
         }},
        // Identity values that only other platforms define for a window.
        {"window.activityName", [&]() -> Answer { return nullptr; }},
        {"window.sceneIdentifier", [&]() -> Answer { return nullptr; }},
        // window actions
        {"window.toggleMaximize",
         [&]() -> Answer {
             if (gtk_window_is_maximized(window))
                 gtk_window_unmaximize(window);
             else if (config.maximizable && gtk_window_get_resizable(window))
                 gtk_window_maximize(window);
             return nullptr;
         }},
    };

    if (operation == "webview.print") {
        // The print dialog runs its own loop: start it from the main loop and
        // answer when it closes (true when the user printed).
        const std::weak_ptr<WindowRecord> weak = target;
        gtk::post_to_main([weak, respond = std::move(respond)] {
            const auto record = weak.lock();
            if (!record || record->webview == nullptr) {
                respond(std::unexpected("The window of this page is gone."));
                return;
            }
            auto print = ObjectRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(record->webview));
            const auto response = webkit_print_operation_run_dialog(print.get(), record->window);
            respond(json(response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT));
        });
        return;
    }
    const auto it = operations.find(operation);
    if (it == operations.end()) {
        respond(std::unexpected("not allowed"));
        return;
    }
    respond(it->second());
}

}  // namespace kestrune::gtk
