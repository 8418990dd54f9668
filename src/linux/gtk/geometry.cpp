// Window geometry in physical pixels: GTK works in logical pixels, so every
// value is multiplied by the window's scale factor on the way out and divided
// on the way in. "Outer" includes the window manager's frame.
#include <algorithm>
#include <cmath>

#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/x11_frame.hpp"

namespace kestrune::gtk {

namespace {

std::int32_t to_physical(int logical, int scale) { return static_cast<std::int32_t>(logical) * scale; }

int to_logical(double physical, int scale) { return static_cast<int>(std::lround(physical / std::max(scale, 1))); }

// The frame around the client area (logical pixels). A mapped window reports
// its frame; one that is not mapped (never yet, or hidden) uses the extents
// the window manager announced for it, asked for once.
void frame_delta(const WindowRecord& record, int& dx, int& dy) {
    dx = dy = 0;
    GtkWidget* widget = GTK_WIDGET(record.window);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window != nullptr && gtk_widget_get_mapped(widget)) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(window, &frame);
        int width = 0, height = 0;
        gtk_window_get_size(record.window, &width, &height);
        dx = std::max(0, frame.width - width);
        dy = std::max(0, frame.height - height);
        return;
    }
    if (!record.frame_asked) {
        record.frame_asked = true;
        // The window exists on the X server from here on, still unmapped.
        gtk_widget_realize(widget);
        record.unmapped_frame = request_frame_extents(gtk_widget_get_window(widget));
    }
    if (record.unmapped_frame) {
        dx = std::max(0, record.unmapped_frame->left + record.unmapped_frame->right);
        dy = std::max(0, record.unmapped_frame->top + record.unmapped_frame->bottom);
    }
}

}  // namespace

int scale_of(const WindowRecord& record) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(record.window))); }

platform::PhysicalPosition window_position(const WindowRecord& record, bool outer) {
    const int scale = scale_of(record);
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(record.window));
    int x = 0, y = 0;
    if (!record.mapped_once) {
        // Never on screen yet: where it was put, the frame's corner when outer.
        gtk_window_get_position(record.window, &x, &y);
        if (!outer && record.unmapped_frame) {
            x += record.unmapped_frame->left;
            y += record.unmapped_frame->top;
        }
    } else if (window != nullptr && outer) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(window, &frame);
        x = frame.x;
        y = frame.y;
    } else if (window != nullptr) {
        gdk_window_get_origin(window, &x, &y);
    } else {
        gtk_window_get_position(record.window, &x, &y);
    }
    return {to_physical(x, scale), to_physical(y, scale)};
}

platform::PhysicalSize window_size(const WindowRecord& record, bool outer) {
    const int scale = scale_of(record);
    int width = 0, height = 0;
    gtk_window_get_size(record.window, &width, &height);
    if (outer) {
        int dx = 0, dy = 0;
        frame_delta(record, dx, dy);
        width += dx;
        height += dy;
    }
    return {static_cast<std::uint32_t>(std::max(0, width) * scale),
            static_cast<std::uint32_t>(std::max(0, height) * scale)};
}

support::Result<platform::PhysicalPosition> GtkPlatform::outer_position(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Result<platform::PhysicalPosition> {
        return window_position(record, true);
    });
}

support::Result<platform::PhysicalSize> GtkPlatform::outer_size(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Result<platform::PhysicalSize> {
        return window_size(record, true);
    });
}

support::Status GtkPlatform::set_position(const std::string& label, platform::PhysicalPosition position) {
    return on_window(label, [position](WindowRecord& record) -> support::Status {
        // With the default north-west gravity GTK places the frame's corner.
        const int scale = scale_of(record);
        gtk_window_move(record.window, to_logical(position.x, scale), to_logical(position.y, scale));
        return {};
    });
}

support::Status GtkPlatform::set_size(const std::string& label, platform::PhysicalSize size) {
    return on_window(label, [size](WindowRecord& record) -> support::Status {
        const int scale = scale_of(record);
        int dx = 0, dy = 0;
        frame_delta(record, dx, dy);
        const int width = std::max(1, to_logical(size.width, scale) - dx);
        const int height = std::max(1, to_logical(size.height, scale) - dy);
        gtk_window_resize(record.window, width, height);
        return {};
    });
}

}  // namespace kestrune::gtk
