#include "tray/tray_events.hpp"

#include "app/quit.hpp"
#include "bridge/activation.hpp"
#include "popover/window.hpp"
#include "tray/stop.hpp"
#include "update/tray_flow.hpp"

namespace kestrune::tray {

void on_tray_menu_event(app::App& app, const std::string& id) {
    if (id == "open") {
        bridge::activate_main_window(app);
    } else if (id == "quit") {
        app::quit_application(app);
    } else if (id == "check-updates") {
        (void)update::spawn_tray_update_check(app);
    } else if (id == "timer") {
        timer_item_clicked(app);
    }
}

void timer_item_clicked(app::App& app) {
    const bool running = app.state.tray_state.with([](const TrayState& s) { return s.running.has_value(); });
    if (!running) {
        (void)popover::show_popover(app);
        return;
    }
    (void)request_tray_stop(app);
}

void on_tray_icon_event(app::App& app, const platform::TrayEvent& event) {
    if (event.kind == platform::TrayEventKind::DoubleClick) return;
    app.state.last_tray_rect.set(event.rect);
    if (event.kind != platform::TrayEventKind::Click || event.button != platform::MouseButton::Left || !event.button_up)
        return;
    if (!app.platform.has_window("popover")) return;
    const auto visible = app.platform.is_visible("popover");
    if (visible && *visible) {
        (void)app.platform.hide("popover");
        return;
    }
    (void)popover::show_popover(app, popover::ShowOrigin::tray_icon);
}

}  // namespace kestrune::tray
