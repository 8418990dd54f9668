// Monitors from GDK: whole areas (not work areas) in physical pixels.
#include "linux/gtk/monitors.hpp"
#include "linux/gtk/gtk_platform.hpp"

namespace kestrune::gtk {

platform::Monitor describe_monitor(GdkMonitor* monitor) {
    platform::Monitor out;
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    out.position = {area.x * scale, area.y * scale};
    out.size = {static_cast<std::uint32_t>(std::max(0, area.width) * scale),
                static_cast<std::uint32_t>(std::max(0, area.height) * scale)};
    out.scale_factor = scale;
    const char* manufacturer = gdk_monitor_get_manufacturer(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    if (manufacturer != nullptr && model != nullptr)
        out.name = std::string(manufacturer) + " " + model;
    else if (model != nullptr)
        out.name = model;
    else if (manufacturer != nullptr)
        out.name = manufacturer;
    return out;
}

support::Result<std::vector<platform::Monitor>> list_monitors() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return support::fail("no display");
    std::vector<platform::Monitor> list;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) list.push_back(describe_monitor(monitor));
    return list;
}

std::optional<platform::Monitor> monitor_containing(const std::vector<platform::Monitor>& list, double x, double y) {
    for (const auto& m : list)
        if (x >= m.position.x && x < m.position.x + double(m.size.width) && y >= m.position.y &&
            y < m.position.y + double(m.size.height))
            return m;
    return std::nullopt;
}

support::Result<std::vector<platform::Monitor>> GtkPlatform::monitors() {
    return invoke_on_main([] { return list_monitors(); });
}

support::Result<std::optional<platform::Monitor>> GtkPlatform::primary_monitor() {
    return invoke_on_main([]() -> support::Result<std::optional<platform::Monitor>> {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) return support::fail("no display");
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        if (primary == nullptr) return std::optional<platform::Monitor>();
        return std::optional<platform::Monitor>(describe_monitor(primary));
    });
}

support::Result<std::optional<platform::Monitor>> GtkPlatform::current_monitor(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Result<std::optional<platform::Monitor>> {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) return support::fail("no display");
        GdkMonitor* monitor = nullptr;
        if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(record.window)))
            monitor = gdk_display_get_monitor_at_window(display, window);
        if (monitor == nullptr) {
            int x = 0, y = 0;
            gtk_window_get_position(record.window, &x, &y);
            monitor = gdk_display_get_monitor_at_point(display, x, y);
        }
        if (monitor == nullptr) return std::optional<platform::Monitor>();
        return std::optional<platform::Monitor>(describe_monitor(monitor));
    });
}

support::Result<std::optional<platform::Monitor>> GtkPlatform::monitor_from_point(double x, double y) {
    return invoke_on_main([x, y]() -> support::Result<std::optional<platform::Monitor>> {
        auto list = list_monitors();
        if (!list) return support::fail(list.error());
        return monitor_containing(*list, x, y);
    });
}

}  // namespace kestrune::gtk
