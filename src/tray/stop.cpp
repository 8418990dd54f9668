#include "tray/stop.hpp"

#include <nlohmann/json.hpp>
#include <optional>

#include "app/log.hpp"
#include "bridge/activation.hpp"
#include "net/http_client.hpp"
#include "net/reason_phrase.hpp"
#include "support/thread.hpp"
#include "tray/api.hpp"
#include "tray/poller.hpp"

namespace kestrune::tray {

namespace {

void send_stop(app::App& app, const Session& session) {
    auto client = net::make_http_client(stop_client_options(app));
    if (!client) {
        app::log_line(app, log_stop_failed + client.error() + ")");
        return;
    }
    const auto answer = (*client)->post_json(stop_timer_url(session), auth_headers(session),
                                             nlohmann::json{{"userId", session.user_id}});
    if (!answer) {
        app::log_line(app, log_stop_failed + answer.error() + ")");
    } else if ((answer->status >= 200 && answer->status <= 299) || answer->status == 404) {
        // 404: no timer was running any more, which is what the user wanted.
        app::log_line(app, log_stopped + net::status_text(answer->status) + ")");
    } else {
        app::log_line(app, log_stop_rejected + net::status_text(answer->status) + ")");
    }
}

}  // namespace

net::ClientOptions stop_client_options(app::App& app) { return api_client_options(app, stop_timeout); }

void tray_stop(app::App& app) {
    const auto session = app.state.tray_state.with([](const TrayState& s) { return s.session; });
    if (!session) {
        app::log_line(app, log_stop_without_session);
        return;
    }
    send_stop(app, *session);

    // The tray follows the stop within about a second; the timer window's page reloads its data.
    ask_for_poll(app);
    if (app.platform.has_window("popover")) (void)app.platform.eval_script("popover", bridge::refresh_call);
}

support::Status start_tray_stop(app::App& app) {
    return app.spawn("tray-stop", [&app] {
        tray_stop(app);
        app.state.stop_in_flight.store(false);
    });
}

bool request_tray_stop(app::App& app) {
    if (app.state.stop_in_flight.exchange(true)) return false;  // a stop is under way
    if (start_tray_stop(app)) return true;
    app.state.stop_in_flight.store(false);
    return false;
}

}  // namespace kestrune::tray
