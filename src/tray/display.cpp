#include "tray/display.hpp"

#include <chrono>
#include <thread>

#include "app/quit.hpp"
#include "support/thread.hpp"
#include "tray/display_texts.hpp"
#include "tray/icons.hpp"

namespace kestrune::tray {

namespace {

// Sets a menu item's text when it differs from what was last set; failures are dropped.
void update_item(app::App& app, const char* id, const std::string& text, std::string& cache) {
    if (text == cache) return;
    (void)app.platform.set_menu_item_text(id, text);
    cache = text;
}

void update_icon(app::App& app, DisplayLoopState& state, bool running) {
    auto& tray = app.platform;
    if (running && !state.frames.empty()) {
        const std::size_t index = state.animating ? (state.last_frame + 1) % state.frames.size() : 0;
        // Only a single frame can come round to itself; it is already shown.
        if (!(state.animating && index == state.last_frame))
            (void)tray.set_tray_icon(app::tray_icon_id, state.frames[index], "");
        state.last_frame = index;
        state.animating = true;
    } else if (state.animating) {
        if (state.idle) (void)tray.set_tray_icon(app::tray_icon_id, *state.idle, idle_icon_name);
        state.animating = false;
    }
}

}  // namespace

DisplayLoopState make_display_loop_state(app::App& app) {
    DisplayLoopState state;
    for (const auto& png : animation_frame_pngs())
        if (auto frame = app.platform.decode_png(png)) state.frames.push_back(std::move(*frame));
    if (auto idle = app.platform.decode_png(idle_icon_png())) state.idle = std::move(*idle);
    return state;
}

bool display_tick(app::App& app, DisplayLoopState& state) {
    std::optional<RunningTimer> running;
    bool unreachable = false;
    app.state.tray_state.with([&](const TrayState& s) {
        running = s.running;
        unreachable = s.unreachable;
    });
    const DisplayTexts texts = display_texts(running, app.clock.wall_millis(), unreachable);

    // The menu follows the timer even when there is no icon to show it on.
    update_item(app, timer_item_id, texts.timer_item, state.timer_item);
    update_item(app, project_item_id, texts.project_item, state.project_item);

    auto& tray = app.platform;
    if (!tray.has_tray_icon(app::tray_icon_id)) return running.has_value();
    if (texts.title != state.title) {
        (void)tray.set_tray_title(app::tray_icon_id, texts.title);
        state.title = texts.title;
    }
    if (texts.tooltip != state.tooltip) {
        (void)tray.set_tray_tooltip(app::tray_icon_id, texts.tooltip);
        state.tooltip = texts.tooltip;
    }
    update_icon(app, state, running.has_value());
    return running.has_value();
}

support::Status start_display_loop(app::App& app) {
    return app.spawn("tray-display", [&app] {
        DisplayLoopState state = make_display_loop_state(app);
        // The first tick comes after a second, as every tick while a timer runs.
        bool running = true;
        for (;;) {
            if (running)
                std::this_thread::sleep_for(std::chrono::seconds(1));
            else
                app.state.display_doorbell.wait();
            running = display_tick(app, state);
        }
    });
}

}  // namespace kestrune::tray
