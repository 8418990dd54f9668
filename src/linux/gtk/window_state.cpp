// The window-state facility: remembers each window's outer position, outer
// size and maximized state in ".window-state.json", saves after moves and
// resizes (debounced) and at exit, and applies the saved state when a window
// is created (except for the windows told not to).
#include <algorithm>
#include <cmath>

#include "app/window_state.hpp"
#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/monitors.hpp"

namespace kestrune::gtk {

namespace {

constexpr guint save_delay_ms = 500;

}  // namespace

void GtkPlatform::restore_window_state(const std::shared_ptr<WindowRecord>& record) {
    const auto dir = config_dir();
    if (!dir) return;
    const auto states = app::read_window_states(*dir);
    const auto it = states.find(record->config.label);
    if (it == states.end()) return;
    const app::WindowGeometry saved = it->second;
    if (saved.width == 0 || saved.height == 0) return;
    record->remembered = saved;

    const int scale = scale_of(*record);
    // The saved size is the outer size; the frame is taken off once the
    // window manager has put one around the window (correct_restored_size).
    const int width = std::max(static_cast<int>(std::lround(double(saved.width) / scale)),
                               static_cast<int>(record->config.min_width));
    const int height = std::max(static_cast<int>(std::lround(double(saved.height) / scale)),
                                static_cast<int>(record->config.min_height));
    gtk_window_set_default_size(record->window, width, height);
    record->restored_outer_size = platform::PhysicalSize{saved.width, saved.height};

    // A spot left over from a screen that is gone is not applied: the window
    // manager places the window instead.
    if (const auto monitors = list_monitors(); monitors && !monitors->empty()) {
        const double top_middle_x = double(saved.x) + double(saved.width) / 2;
        const double top_middle_y = double(saved.y) + 12;
        if (monitor_containing(*monitors, top_middle_x, top_middle_y))
            gtk_window_move(record->window, static_cast<int>(std::lround(double(saved.x) / scale)),
                            static_cast<int>(std::lround(double(saved.y) / scale)));
    }
    if (saved.maximized) gtk_window_maximize(record->window);
}

void GtkPlatform::correct_restored_size(const std::shared_ptr<WindowRecord>& record) {
    const auto restored = record->restored_outer_size;
    if (!restored || record->window == nullptr) return;
    const platform::PhysicalSize wanted = *restored;
    record->restored_outer_size.reset();
    if (gtk_window_is_maximized(record->window)) return;
    const auto outer = window_size(*record, true);
    if (outer != wanted) (void)set_size(record->config.label, wanted);
}

void GtkPlatform::note_geometry(const std::shared_ptr<WindowRecord>& record) {
    if (!record->mapped_once || record->window == nullptr || exiting_) return;
    const bool maximized = gtk_window_is_maximized(record->window) != FALSE;
    const bool odd_state = (record->state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
    if (!gtk_widget_get_visible(GTK_WIDGET(record->window))) return;
    app::WindowGeometry geometry = record->remembered.value_or(app::WindowGeometry{});
    // The rectangle is the one the window has when it is neither maximized,
    // minimized nor full-screen, so that un-maximizing after a restart
    // returns to it.
    if (!maximized && !odd_state) {
        const auto position = window_position(*record, true);
        const auto size = window_size(*record, true);
        geometry.x = position.x;
        geometry.y = position.y;
        geometry.width = size.width;
        geometry.height = size.height;
    } else if (!record->remembered) {
        const auto position = window_position(*record, true);
        const auto size = window_size(*record, true);
        geometry = {position.x, position.y, size.width, size.height, false};
    }
    if (!odd_state) geometry.maximized = maximized;
    if (record->remembered == geometry) return;
    record->remembered = geometry;
    schedule_state_save();
}

void GtkPlatform::schedule_state_save() {
    if (save_timer_ != 0) g_source_remove(save_timer_);
    save_timer_ = g_timeout_add(
        save_delay_ms,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<GtkPlatform*>(data);
            self->save_timer_ = 0;
            self->save_window_state();
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkPlatform::save_window_state() {
    if (save_timer_ != 0) {
        g_source_remove(save_timer_);
        save_timer_ = 0;
    }
    app::WindowStates updates;
    for (const auto& [label, record] : windows_)
        if (const auto& remembered = record->remembered) updates[label] = *remembered;
    if (updates.empty()) return;
    const auto dir = config_dir();
    if (!dir) return;
    (void)app::merge_window_states(*dir, updates);  // a failed save keeps the old file
}

}  // namespace kestrune::gtk
