#include "popover/window.hpp"

#include "app/log.hpp"
#include "bridge/activation.hpp"
#include "bridge/page_retry.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/trusted_page.hpp"
#include "popover/placement.hpp"
#include "popover/position_file.hpp"
#include "tray/poller.hpp"

namespace kestrune::popover {

namespace {
constexpr const char* label = "popover";
}

support::Status show_popover(app::App& app, ShowOrigin origin) {
    auto& shell = app.platform;
    if (!shell.has_window(label)) {
        app::log_line(app, std::string("popover: ") + timer_window_unavailable);
        return support::fail(timer_window_unavailable);
    }
    // The capabilities go to the service's page only, never to the offline page.
    if (bridge::is_trusted_page(app, label)) (void)shell.eval_script(label, bridge::shell_caps_script);
    (void)shell.eval_script(label, bridge::refresh_call);
    // Brought forward while its page could not load: it tries again now.
    bridge::retry_page_now(app, label);

    // Exactly one caller places the window, and from here on its moves are saved.
    if (!app.state.popover_placed.exchange(true)) first_placement(app, origin);

    if (const auto shown = shell.show(label); !shown) {
        const std::string message = "The timer window did not open (" + shown.error() + ").";
        app::log_line(app, "popover: " + message);
        return support::fail(message);
    }
    if (const auto focused = shell.focus(label); !focused) {
        const std::string message = "The timer window opened but could not be focused (" + focused.error() + ").";
        app::log_line(app, "popover: " + message);
        return support::fail(message);
    }
    return {};
}

support::Status set_popover_on_top(app::App& app, bool on_top) {
    if (!app.platform.has_window(label)) return support::fail(timer_window_unavailable);
    if (const auto applied = app.platform.set_always_on_top(label, on_top); !applied) {
        app::log_line(app, "popover: set_always_on_top failed (" + applied.error() + ")");
        return support::fail("Couldn't change whether the timer stays on top (" + applied.error() + ").");
    }
    return {};
}

platform::WindowEventReply on_popover_window_event(app::App& app, const platform::WindowEvent& event) {
    switch (event.kind) {
        case platform::WindowEventKind::Moved: {
            if (!app.state.popover_placed.load()) break;
            if (const auto size = app.platform.outer_size(label))
                save_popover_position(app, event.position.x, event.position.y, size->width, size->height);
            else
                app::log_line(app, "popover: moved, but its size could not be read, so the new spot was not saved");
            break;
        }
        case platform::WindowEventKind::Resized: {
            if (!app.state.popover_placed.load()) break;
            const auto position = app.platform.outer_position(label);
            const auto size = app.platform.outer_size(label);
            if (position && size)
                save_popover_position(app, position->x, position->y, size->width, size->height);
            else
                app::log_line(app, "popover: resized, but its position could not be read (" +
                                       (!position ? position.error() : size.error()) +
                                       "), so the new size was not saved");
            break;
        }
        case platform::WindowEventKind::CloseRequested:
            (void)app.platform.hide(label);
            return platform::WindowEventReply::CancelClose;
        case platform::WindowEventKind::Hidden:
        case platform::WindowEventKind::Unfocused:
            // A timer started or stopped in the window shows in the tray now, not at the next poll.
            tray::ask_for_early_poll(app);
            break;
        default: break;
    }
    return platform::WindowEventReply::Proceed;
}

void attach_popover_window_handler(app::App& app) {
    (void)app.platform.on_window_event(
        label, [&app](const platform::WindowEvent& event) { return on_popover_window_event(app, event); });
}

}  // namespace kestrune::popover
