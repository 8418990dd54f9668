#include "app/log.hpp"
#include "assembly/lifecycle.hpp"
#include "tray/poller.hpp"

namespace kestrune::app {

platform::WindowEventReply on_main_window_event(App& app, const platform::WindowEvent& event) {
    if (event.kind == platform::WindowEventKind::Unfocused) {
        // The user may have changed the timer in the page.
        tray::ask_for_early_poll(app);
        return platform::WindowEventReply::Proceed;
    }
    if (event.kind != platform::WindowEventKind::CloseRequested) return platform::WindowEventReply::Proceed;
    // Decided at each press: a panel may come or go while the program runs. An
    // icon that cannot be asked about counts as not shown.
    const auto shown = app.platform.is_tray_icon_shown(tray_icon_id);
    if (!shown || !*shown) {
        // Minimizing would leave the user no way back to the window and no menu to quit from.
        if (!app.state.no_tray_host_logged.exchange(true)) log_line(app, no_tray_host_message);
        quit_application(app);
        return platform::WindowEventReply::CancelClose;
    }
    // The close button only minimizes: the process and its tray icon stay.
    (void)app.platform.minimize("main");
    return platform::WindowEventReply::CancelClose;
}

platform::RunEventReply on_run_event(App& app, const platform::RunEvent& event) {
    switch (event.kind) {
        case platform::RunEventKind::ExitRequested:
            // Without a code the last window went away: keep running in the tray.
            return event.exit_code ? platform::RunEventReply::Proceed : platform::RunEventReply::PreventExit;
        case platform::RunEventKind::Exit:
            if (app.platform.has_tray_icon(tray_icon_id)) (void)app.platform.set_tray_visible(tray_icon_id, false);
            return platform::RunEventReply::Proceed;
        case platform::RunEventKind::Ready: return platform::RunEventReply::Proceed;
    }
    return platform::RunEventReply::Proceed;
}

}  // namespace kestrune::app
