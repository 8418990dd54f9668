#include <string>

#include "app/autostart.hpp"
#include "app/log.hpp"
#include "app/panic.hpp"
#include "assembly/connectivity_events.hpp"
#include "assembly/lifecycle.hpp"
#include "assembly/page_watch.hpp"
#include "away/watch.hpp"
#include "bridge/page_retry.hpp"
#include "popover/prefs.hpp"
#include "popover/window.hpp"
#include "reminders/loop.hpp"
#include "signin/deep_links.hpp"
#include "tray/build_tray.hpp"
#include "tray/display.hpp"
#include "tray/poller.hpp"
#include "update/scheduler.hpp"

namespace kestrune::app {

namespace {

// A background thread that cannot be started is a fatal platform failure.
void require_started(const support::Status& started, const char* what) {
    if (!started) panic(std::string("could not start the ") + what + " thread (" + started.error() + ")");
}

void quit_when_main_window_is_destroyed(App& app) {
    if (!app.platform.has_window("main")) return;
    (void)app.platform.on_window_event("main", [&app](const platform::WindowEvent& event) {
        if (event.kind == platform::WindowEventKind::Destroyed) app.platform.exit(0);
        return platform::WindowEventReply::Proceed;
    });
}

// Started with "--show-timer" (a key bound in the desktop's own settings,
// where global key grabs do not work): the timer window comes up once set-up is done.
void show_timer_window_when_asked(App& app) {
    if (asks_for_timer_window(app.args)) (void)popover::show_popover(app);  // already logged
}

}  // namespace

void setup_application(App& app) {
    install_panic_logger(app);

    // Deep links: links that arrive while running, then the ones we started with.
    app.platform.listen(deep_link_event,
                        [&app](const std::string& payload) { signin::on_deep_link_event(app, payload); });
    if (auto links = app.platform.start_urls(); links && !links->empty())
        require_started(signin::start_launch_link_worker(app, std::move(*links)), "launch-link");

    require_started(update::start_update_scheduler(app), "update-check");
    // Pages that cannot load try again by themselves, sooner when the
    // network comes back or the machine wakes up.
    require_started(bridge::start_page_retry(app), "page-retry");
    watch_connectivity(app);

    (void)app.platform.set_dark_theme();

    popover::restore_popover_prefs(app);

    if (started_at_login(app.args) && app.platform.has_window("main")) (void)app.platform.minimize("main");
    register_launch_at_login_once(app);

    if (const auto tray = tray::build_tray(app); !tray) {
        log_line(app, tray.error());
        // No window handlers, poller, display loop or command channel for this
        // run; the close button closes the main window. Without a tray nothing
        // could bring it back, so the program ends with it instead of lingering.
        quit_when_main_window_is_destroyed(app);
        require_started(start_page_watch(app, false), "sign-in watch");
        show_timer_window_when_asked(app);
        return;
    }

    if (app.platform.has_window("popover")) popover::attach_popover_window_handler(app);
    if (app.platform.has_window("main"))
        (void)app.platform.on_window_event(
            "main", [&app](const platform::WindowEvent& event) { return on_main_window_event(app, event); });

    require_started(tray::start_poller(app), "running-timer poller");
    require_started(tray::start_display_loop(app), "tray display");
    // Sleeps until a timer runs; watches for time away only then.
    require_started(away::start_away_loop(app), "away watch");
    // Sleeps until a reminder can be due, or the session, the timer or the settings change.
    require_started(reminders::start_reminder_loop(app), "reminder");
    // The sign-in watch and the timer window's command channel share a thread.
    require_started(start_page_watch(app, true), "sign-in watch and timer-window command");

    show_timer_window_when_asked(app);
}

}  // namespace kestrune::app
