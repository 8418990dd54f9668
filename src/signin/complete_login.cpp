/*
 * Ends a sign-in by steering the main window to the callback address built from the code, then
 * brings that window forward and schedules a reload of the timer window.
 */
#include "signin/complete_login.hpp"

#include "app/log.hpp"
#include "bridge/activation.hpp"
#include "bridge/page_retry.hpp"
#include "support/url.hpp"

namespace kestrune::signin {

void complete_login(app::App& app, const std::string& code) {
    if (app.platform.has_window("main")) {
        const std::string callback = app.config.web_url(callback_path) + code;
        if (const auto parsed = support::parse_url(callback); !parsed) {
            app::log_line(app, bad_callback_prefix + parsed.error() + ")");
        } else {
            bridge::note_navigation(app, "main");
            (void)app.platform.navigate("main", callback);
        }
    }
    // Runs even when no navigation took place.
    bridge::activate_main_window(app);
    (void)bridge::reload_timer_window_later(app);
}

}  // namespace kestrune::signin
