/*
 * Brings the main window forward, moving it first if no monitor holds the middle of its top edge,
 * and separately sends the popover back to its page after a delay. on_screen_placement only
 * computes; activate_main_window gives it the shell's readings and applies the answer before
 * showing the window, so that it appears already in place. Results of the shell calls are dropped,
 * so a step that fails does not stop the later ones.
 */
#include "bridge/activation.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "bridge/page_retry.hpp"
#include "support/thread.hpp"

namespace kestrune::bridge {

namespace {

template <typename Int>
Int round_clamped(double value) {
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    constexpr auto low = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr auto high = static_cast<double>(std::numeric_limits<Int>::max());
    if (rounded <= low) return std::numeric_limits<Int>::min();
    if (rounded >= high) return std::numeric_limits<Int>::max();
    return static_cast<Int>(rounded);
}

// Half-open: with a monitor at x 0 that is 1920 wide, x 1919.5 is inside and x 1920 belongs to the
// neighbour, so a point on the seam is never in both.
bool contains(const platform::Monitor& m, double px, double py) {
    const double left = m.position.x, top = m.position.y;
    return left <= px && px < left + m.size.width && top <= py && py < top + m.size.height;
}

}  // namespace

std::optional<Placement> on_screen_placement(platform::PhysicalPosition position, platform::PhysicalSize size,
                                             const std::vector<platform::Monitor>& monitors,
                                             const std::optional<platform::Monitor>& primary) {
    if (monitors.empty()) return std::nullopt;
    const double px = position.x + size.width / 2.0;
    const double py = position.y + 12.0;
    for (const auto& m : monitors)
        if (contains(m, px, py)) return std::nullopt;

    const platform::Monitor& target = primary ? *primary : monitors.front();
    const double width = std::min<double>(size.width, target.size.width);
    const double height = std::min<double>(size.height, target.size.height);
    Placement placement;
    placement.size = {round_clamped<std::uint32_t>(width), round_clamped<std::uint32_t>(height)};
    // Centred: a 1000 px wide window on a 1920 px wide monitor starting at x 1920 lands at 1920 +
    // 460 = 2380. The size was capped to the monitor's first, so the offset cannot be negative.
    placement.position = {round_clamped<std::int32_t>(target.position.x + (target.size.width - width) / 2.0),
                          round_clamped<std::int32_t>(target.position.y + (target.size.height - height) / 2.0)};
    return placement;
}

void activate_main_window(app::App& app) {
    auto& shell = app.platform;
    if (!shell.has_window("main")) return;
    (void)shell.unminimize("main");

    const auto monitors = shell.monitors();
    const auto position = shell.outer_position("main");
    const auto size = shell.outer_size("main");
    // A failed reading skips only the move; the window is still shown and focused.
    if (monitors && position && size) {
        auto primary = shell.primary_monitor();
        const std::optional<platform::Monitor> chosen = primary ? *primary : std::nullopt;
        if (const auto placement = on_screen_placement(*position, *size, *monitors, chosen)) {
            (void)shell.set_size("main", placement->size);
            (void)shell.set_position("main", placement->position);
        }
    }

    (void)shell.show("main");
    (void)shell.focus("main");
    (void)shell.eval_script("main", refresh_call);
    // Brought forward while its page could not load: it tries again now.
    retry_page_now(app, "main");
}

support::Status reload_timer_window_later(app::App& app) {
    return app.spawn("popover-reload", [&app] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        // Looked up after the sleep, because the window may have gone in the meantime.
        if (app.platform.has_window("popover")) {
            bridge::note_navigation(app, "popover");
            (void)app.platform.navigate("popover", app.config.web_url("/popover"));
        }
    });
}

}  // namespace kestrune::bridge
