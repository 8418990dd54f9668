// The shell's windows: creation from the configuration, lookup by label and
// the plain window operations.
#include <algorithm>
#include <utility>

#include "linux/gtk/desktop_files.hpp"
#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/x11_time.hpp"

namespace kestrune::gtk {

namespace {

// How long a hidden window's first page waits at most for the first shown page.
constexpr guint deferred_page_delay_seconds = 5;

void apply_window_config(GtkWindow* window, const platform::WindowConfig& config) {
    gtk_window_set_title(window, config.title.c_str());
    const int width = static_cast<int>(std::max(config.width, config.min_width));
    const int height = static_cast<int>(std::max(config.height, config.min_height));
    if (width > 0 && height > 0) gtk_window_set_default_size(window, width, height);
    if (config.min_width > 0 || config.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(config.min_width);
        hints.min_height = static_cast<int>(config.min_height);
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_keep_below(window, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    gtk_window_set_focus_on_map(window, config.focus);
    if (config.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))))
            gtk_widget_set_visual(GTK_WIDGET(window), visual);
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
}

}  // namespace

void GtkPlatform::create_windows() {
    // The icon theme has the program's icon when it is installed; a portable
    // install brings its own icons folder.
    if (const std::string icons = portable_icons_dir(); !icons.empty())
        gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons.c_str());
    gtk_window_set_default_icon_name(icon_name(config_).c_str());
    for (const auto& config : config_.windows) (void)create_window(config);
    // The held-back pages wait for the first shown page to load, not longer
    // than this; with no page loading they load now.
    const bool any_loading = std::ranges::any_of(
        windows_, [](const auto& entry) { return entry.second->deferred_url.empty() && entry.second->webview; });
    if (!any_loading) {
        load_deferred_pages();
        return;
    }
    deferred_timer_ = g_timeout_add_seconds(
        deferred_page_delay_seconds,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<GtkPlatform*>(data);
            self->deferred_timer_ = 0;
            self->load_deferred_pages();
            return G_SOURCE_REMOVE;
        },
        this);
}

// The main page comes first: a hidden window's page (the timer window's)
// would otherwise share the start-up's CPU with the page the user waits
// for. It loads once the first shown page has loaded, at the latest after
// deferred_page_delay_seconds, or as soon as its window is shown.
void GtkPlatform::load_deferred_pages() {
    if (deferred_timer_ != 0) {
        g_source_remove(deferred_timer_);
        deferred_timer_ = 0;
    }
    // A copy: a load's notifications may change the map.
    const auto windows = windows_;
    for (const auto& [label, record] : windows) load_deferred_page(*record);
}

void GtkPlatform::load_deferred_page(WindowRecord& record) {
    if (record.deferred_url.empty() || record.webview == nullptr) return;
    request_load(record, std::exchange(record.deferred_url, {}));
}

std::shared_ptr<WindowRecord> GtkPlatform::create_window(const platform::WindowConfig& config) {
    if (config.dark_theme) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    auto record = std::make_shared<WindowRecord>();
    record->config = config;
    record->always_on_top = config.always_on_top;
    record->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_application(record->window, application_.get());
    apply_window_config(record->window, config);

    record->webview = create_webview(record);
    gtk_container_add(GTK_CONTAINER(record->window), GTK_WIDGET(record->webview));
    gtk_widget_show(GTK_WIDGET(record->webview));

    windows_[config.label] = record;
    attach_window_events(record);
    attach_zoom_actions(record);
    const bool skip_restore = std::find(skip_initial_restore_.begin(), skip_initial_restore_.end(), config.label) !=
                              skip_initial_restore_.end();
    if (!skip_restore) restore_window_state(record);

    if (config.visible) {
        request_load(*record, config.url);
    } else {
        record->deferred_url = config.url;
        // No page yet; its URL is not known before its first document commits.
        committed_.change(config.label, [](support::CommittedUrl&) {});
        const std::weak_ptr<WindowRecord> weak = record;
        connect<void(GtkWidget*)>(GTK_WIDGET(record->window), "show", [this, weak](GtkWidget*) {
            if (const auto shown = weak.lock()) load_deferred_page(*shown);
        });
    }
    if (config.visible) {
        if (config.focus)
            gtk_window_present(record->window);
        else
            gtk_widget_show(GTK_WIDGET(record->window));
    } else {
        // A hidden window still exists on the display, unmapped, with its title.
        gtk_widget_realize(GTK_WIDGET(record->window));
    }
    return record;
}

std::shared_ptr<WindowRecord> GtkPlatform::find(const std::string& label) const {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

void GtkPlatform::forget_window(const std::string& label) {
    const auto record = find(label);
    if (!record) return;
    if (record->remembered && !exiting_) save_window_state();
    record->window = nullptr;
    record->webview = nullptr;
    windows_.erase(label);
    committed_.forget(label);
    if (windows_.empty() && !exiting_) gtk::post_to_main([this] { on_last_window_gone(); });
}

bool GtkPlatform::has_window(const std::string& label) {
    return invoke_on_main([&] { return find(label) != nullptr; });
}

std::vector<std::string> GtkPlatform::window_labels() {
    return invoke_on_main([&] {
        std::vector<std::string> labels;
        // In creation order, as the configuration lists them.
        for (const auto& config : config_.windows)
            if (windows_.contains(config.label)) labels.push_back(config.label);
        return labels;
    });
}

support::Status GtkPlatform::show(const std::string& label) {
    return on_window(label, [this](WindowRecord& record) -> support::Status {
        gtk_widget_show(GTK_WIDGET(record.window));
        if (std::exchange(record.reload_when_shown, false)) reload_page(record);
        return {};
    });
}

support::Status GtkPlatform::hide(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Status {
        gtk_widget_hide(GTK_WIDGET(record.window));
        return {};
    });
}

support::Status GtkPlatform::focus(const std::string& label) {
    return on_window(label, [this](WindowRecord& record) -> support::Status {
        if (!pending_startup_id_.empty()) {
            // A second start asked for this window: the launcher's id carries
            // the time of the user's action ("…_TIME<n>"), which GTK presents
            // the window with.
            const std::string id = std::exchange(pending_startup_id_, {});
            gtk_window_set_startup_id(record.window, id.c_str());
            if (id.find("_TIME") != std::string::npos) return {};
        }
        guint32 time = gtk_get_current_event_time();
        if (time == GDK_CURRENT_TIME) {
            // Not inside an event (a worker or a timer asked): use the X
            // server's time, so focus-stealing prevention lets us through.
            time = x11_server_time(GTK_WIDGET(record.window));
        }
        gtk_window_present_with_time(record.window, time);
        return {};
    });
}

support::Status GtkPlatform::minimize(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Status {
        gtk_window_iconify(record.window);
        return {};
    });
}

support::Status GtkPlatform::unminimize(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Status {
        gtk_window_deiconify(record.window);
        return {};
    });
}

support::Result<bool> GtkPlatform::is_visible(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Result<bool> {
        return gtk_widget_get_visible(GTK_WIDGET(record.window)) != FALSE;
    });
}

support::Result<bool> GtkPlatform::is_minimized(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Result<bool> {
        return (record.state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    });
}

support::Status GtkPlatform::set_always_on_top(const std::string& label, bool on_top) {
    return on_window(label, [on_top](WindowRecord& record) -> support::Status {
        gtk_window_set_keep_above(record.window, on_top);
        record.always_on_top = on_top;
        return {};
    });
}

support::Status GtkPlatform::set_dark_theme() {
    return invoke_on_main([]() -> support::Status {
        GtkSettings* settings = gtk_settings_get_default();
        if (settings == nullptr) return support::fail("no GTK settings (no display)");
        gboolean dark = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
        // Setting it again makes GTK reparse its theme for nothing.
        if (!dark) g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
        return {};
    });
}

}  // namespace kestrune::gtk
