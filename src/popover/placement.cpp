#include "popover/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/log.hpp"
#include "popover/config_files.hpp"

namespace kestrune::popover {

namespace {

constexpr const char* label = "popover";

double left_of(const platform::Monitor& m) { return m.position.x; }
double top_of(const platform::Monitor& m) { return m.position.y; }
double width_of(const platform::Monitor& m) { return m.size.width; }
double height_of(const platform::Monitor& m) { return m.size.height; }

}  // namespace

std::int32_t round_to_i32(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);  // halves away from zero
    if (rounded <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (rounded >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

std::optional<std::size_t> best_monitor(const PopoverRect& rect, const std::vector<platform::Monitor>& monitors) {
    std::optional<std::size_t> best;
    double best_area = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const auto& m = monitors[i];
        const double across = std::min(rect.x + rect.width, left_of(m) + width_of(m)) - std::max(rect.x, left_of(m));
        const double down = std::min(rect.y + rect.height, top_of(m) + height_of(m)) - std::max(rect.y, top_of(m));
        // Written so that a NaN side counts as no overlap.
        if (!(across > 0) || !(down > 0)) continue;
        const double area = across * down;
        if (!best || area > best_area) {
            best = i;
            best_area = area;
        }
    }
    return best;
}

double clamp_into(double value, double low, double span, double size) {
    const double high = low + std::max(span - size, 0.0);
    if (!(value >= low)) return low;  // also NaN
    if (value > high) return high;
    return value;
}

platform::PhysicalPosition corner_position(const platform::Monitor& monitor, platform::PhysicalSize size) {
    const std::uint64_t needed_x = std::uint64_t(size.width) + corner_margin_right;
    const std::uint64_t needed_y = std::uint64_t(size.height) + corner_margin_bottom;
    const std::int64_t x =
        monitor.position.x + (monitor.size.width < needed_x ? 0 : std::int64_t(monitor.size.width - needed_x));
    const std::int64_t y =
        monitor.position.y + (monitor.size.height < needed_y ? 0 : std::int64_t(monitor.size.height - needed_y));
    return {round_to_i32(double(x)), round_to_i32(double(y))};
}

platform::PhysicalPosition near_tray_position(const platform::Rect& tray, double width, double height,
                                              const std::optional<platform::Monitor>& monitor) {
    const double cx = tray.x + tray.width * 0.5;
    const double cy = tray.y + tray.height * 0.5;
    double x = cx - width / 2;
    double y = tray.y;
    if (monitor) {
        const auto& m = *monitor;
        x = std::max(std::min(cx - width / 2, left_of(m) + width_of(m) - width), left_of(m));
        // A panel in the lower half of the screen: the window goes above the
        // icon, not below the screen's edge.
        if (cy > top_of(m) + height_of(m) / 2) y = tray.y - height;
        y = clamp_into(y, top_of(m), height_of(m), height);
    }
    return {round_to_i32(x), round_to_i32(y)};
}

bool place_near_tray(app::App& app) {
    const auto tray = app.state.last_tray_rect.get();
    if (!tray) return false;
    const auto size = app.platform.outer_size(label);
    if (!size) return false;
    const double cx = tray->x + tray->width * 0.5;
    const double cy = tray->y + tray->height * 0.5;
    std::optional<platform::Monitor> monitor;
    if (auto found = app.platform.monitor_from_point(cx, cy); found) monitor = *found;
    const auto position = near_tray_position(*tray, size->width, size->height, monitor);
    return app.platform.set_position(label, position).has_value();
}

void place_in_corner(app::App& app) {
    const auto monitor = app.platform.current_monitor(label);
    if (!monitor || !*monitor) {
        (void)place_near_tray(app);
        return;
    }
    const auto& area = **monitor;  // NOLINT(bugprone-unchecked-optional-access): both checked just above
    const auto size = app.platform.outer_size(label);
    if (!size) {
        (void)place_near_tray(app);
        return;
    }
    if (!app.platform.set_position(label, corner_position(area, *size))) (void)place_near_tray(app);
}

void place_at_saved_spot(app::App& app, const PopoverRect& saved, const std::vector<platform::Monitor>& monitors) {
    double w = saved.width, h = saved.height;
    if (const auto size = app.platform.outer_size(label); !size) {
        app::log_line(app, "popover: outer size unread (" + size.error() + "), so the saved size is used to clamp");
    } else if (size->width == 0 || size->height == 0) {
        app::log_line(app, "popover: outer size is zero, so the saved size is used to clamp");
    } else {
        w = size->width;
        h = size->height;
    }

    const auto fall_back = [&app] {
        if (!place_near_tray(app)) place_in_corner(app);
    };
    if (monitors.empty()) return fall_back();
    const auto best = best_monitor({saved.x, saved.y, w, h}, monitors);
    if (!best) return fall_back();
    const auto& m = monitors[*best];
    const double x = clamp_into(saved.x, left_of(m), width_of(m), w);
    const double y = clamp_into(saved.y, top_of(m), height_of(m), h);
    if (!app.platform.set_position(label, {round_to_i32(x), round_to_i32(y)})) fall_back();
}

bool tray_position_known(const platform::Rect& tray) { return tray != platform::Rect{}; }

void first_placement(app::App& app, ShowOrigin origin) {
    auto monitors = app.platform.monitors();
    const std::vector<platform::Monitor> list = monitors ? std::move(*monitors) : std::vector<platform::Monitor>{};

    if (const auto text = read_config_text(app, position_file_name)) {
        if (const auto saved = position_from_text(*text)) return place_at_saved_spot(app, *saved, list);
        app::log_line(app, "popover: popover-position.json has no usable timer position");
    }
    if (const auto text = read_config_text(app, window_state_file_name))
        if (const auto saved = window_state_popover_rect(*text)) return place_at_saved_spot(app, *saved, list);
    if (origin == ShowOrigin::tray_icon) {
        const auto tray = app.state.last_tray_rect.get();
        if (tray && tray_position_known(*tray) && place_near_tray(app)) return;
    }
    place_in_corner(app);
}

}  // namespace kestrune::popover
