#include "app/lifecycle.hpp"

namespace kestrune::app {

platform::WindowEventReply on_main_window_event(App& app, const platform::WindowEvent& event) {
    if (event.kind != platform::WindowEventKind::CloseRequested) return platform::WindowEventReply::Proceed;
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
