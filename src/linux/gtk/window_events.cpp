// Window events for the core: close requests that may be cancelled, moves
// and resizes in physical pixels, focus changes and destruction.
#include "linux/gtk/gtk_platform.hpp"

namespace kestrune::gtk {

void GtkPlatform::deliver(const std::shared_ptr<WindowRecord>& record, const platform::WindowEvent& event) {
    // A copy: the handler may replace itself while it runs.
    const platform::WindowEventHandler handler = record->handler;
    if (handler) (void)handler(event);
}

void GtkPlatform::attach_window_events(const std::shared_ptr<WindowRecord>& record) {
    const std::weak_ptr<WindowRecord> weak = record;
    GtkWidget* widget = GTK_WIDGET(record->window);

    connect<gboolean(GtkWidget*, GdkEvent*)>(widget, "delete-event", [weak](GtkWidget*, GdkEvent*) -> gboolean {
        const auto record = weak.lock();
        if (!record) return FALSE;
        const platform::WindowEventHandler handler = record->handler;
        if (!handler) return FALSE;
        return handler({platform::WindowEventKind::CloseRequested, {}, {}}) == platform::WindowEventReply::CancelClose;
    });

    connect<gboolean(GtkWidget*, GdkEventConfigure*)>(
        widget, "configure-event", [this, weak](GtkWidget*, GdkEventConfigure*) -> gboolean {
            const auto record = weak.lock();
            if (!record || record->window == nullptr) return FALSE;
            const auto position = window_position(*record, true);
            const auto size = window_size(*record, false);
            if (record->reported_position != position) {
                record->reported_position = position;
                deliver(record, {platform::WindowEventKind::Moved, position, {}});
            }
            if (record->reported_size != size) {
                record->reported_size = size;
                deliver(record, {platform::WindowEventKind::Resized, {}, size});
            }
            note_geometry(record);
            return FALSE;
        });

    connect<gboolean(GtkWidget*, GdkEventWindowState*)>(
        widget, "window-state-event", [this, weak](GtkWidget*, GdkEventWindowState* event) -> gboolean {
            const auto record = weak.lock();
            if (!record) return FALSE;
            record->state = event->new_window_state;
            note_geometry(record);
            return FALSE;
        });

    connect<gboolean(GtkWidget*, GdkEvent*)>(widget, "map-event", [this, weak](GtkWidget*, GdkEvent*) -> gboolean {
        const auto record = weak.lock();
        if (!record) return FALSE;
        record->mapped_once = true;
        // Window managers drop a withdrawn window's _NET_WM_STATE, and GTK
        // then takes "not above" for the window's own wish: ask again at every
        // map, after a hide as after a window manager that took the window anew.
        if (record->always_on_top) gtk_window_set_keep_above(record->window, TRUE);
        correct_restored_size(record);
        note_geometry(record);
        return FALSE;
    });

    connect<gboolean(GtkWidget*, GdkEvent*)>(widget, "focus-in-event", [this, weak](GtkWidget*, GdkEvent*) -> gboolean {
        if (const auto record = weak.lock()) deliver(record, {platform::WindowEventKind::Focused, {}, {}});
        return FALSE;
    });
    connect<gboolean(GtkWidget*, GdkEvent*)>(widget, "focus-out-event",
                                             [this, weak](GtkWidget*, GdkEvent*) -> gboolean {
                                                 if (const auto record = weak.lock())
                                                     deliver(record, {platform::WindowEventKind::Unfocused, {}, {}});
                                                 return FALSE;
                                             });

    connect<void(GtkWidget*)>(widget, "hide", [this, weak](GtkWidget*) {
        if (const auto record = weak.lock()) deliver(record, {platform::WindowEventKind::Hidden, {}, {}});
    });

    const std::string label = record->config.label;
    connect<void(GtkWidget*)>(widget, "destroy", [this, weak, label](GtkWidget*) {
        if (const auto record = weak.lock()) deliver(record, {platform::WindowEventKind::Destroyed, {}, {}});
        forget_window(label);
    });
}

support::Status GtkPlatform::on_window_event(const std::string& label, platform::WindowEventHandler handler) {
    return on_window(label, [&handler](WindowRecord& record) -> support::Status {
        record.handler = std::move(handler);
        return {};
    });
}

}  // namespace kestrune::gtk
