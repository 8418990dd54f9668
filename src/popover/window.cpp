#include "popover/window.hpp"

#include "app/log.hpp"

namespace kestrune::popover {

platform::Status show_popover(app::App& app) {
    auto& shell = app.platform;
    if (!shell.has_window("popover")) {
        app::log_line(app, std::string("popover: ") + timer_window_unavailable);
        return platform::fail(timer_window_unavailable);
    }
    if (const auto shown = shell.show("popover"); !shown) {
        const std::string message = "The timer window did not open (" + shown.error() + ").";
        app::log_line(app, "popover: " + message);
        return platform::fail(message);
    }
    if (const auto focused = shell.focus("popover"); !focused) {
        const std::string message = "The timer window opened but could not be focused (" + focused.error() + ").";
        app::log_line(app, "popover: " + message);
        return platform::fail(message);
    }
    return {};
}

void attach_popover_window_handler(app::App& app) {
    (void)app.platform.on_window_event("popover", [&app](const platform::WindowEvent& event) {
        if (event.kind != platform::WindowEventKind::CloseRequested) return platform::WindowEventReply::Proceed;
        (void)app.platform.hide("popover");
        return platform::WindowEventReply::CancelClose;
    });
}

}  // namespace kestrune::popover
