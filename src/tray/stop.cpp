#include "tray/stop.hpp"

#include <nlohmann/json.hpp>
#include <optional>

#include "app/log.hpp"
#include "bridge/activation.hpp"
#include "net/failure_words.hpp"
#include "net/http_client.hpp"
#include "net/reason_phrase.hpp"
#include "support/thread.hpp"
#include "tray/api.hpp"
#include "tray/poller.hpp"

namespace kestrune::tray {

namespace {

StopOutcome failed(std::string reason) { return {StopOutcome::Kind::failed, std::move(reason)}; }

StopOutcome send_stop(app::App& app, const Session& session) {
    auto client = net::make_http_client(stop_client_options(app));
    if (!client) {
        app::log_line(app, log_stop_failed + client.error() + ")");
        return failed(client.error());
    }
    const auto answer = (*client)->post_json(stop_timer_url(session), auth_headers(session),
                                             nlohmann::json{{"userId", session.user_id}});
    if (!answer) {
        // The log keeps the client's own text; the dialog says it in the user's words.
        app::log_line(app, log_stop_failed + answer.error() + ")");
        return failed(net::failure_words(answer.error(), stop_server_words));
    }
    const std::string status = net::status_text(answer->status);
    if ((answer->status >= 200 && answer->status <= 299) || answer->status == 404) {
        // 404: no timer was running any more, which is what the user wanted.
        app::log_line(app, log_stopped + status + ")");
        return {};
    }
    // The session itself stays: the poll that follows finds out whether it ended.
    app::log_line(app, log_stop_rejected + status + ")");
    if (answer->status == 401) return {StopOutcome::Kind::signed_out, status};
    return failed(status);
}

}  // namespace

std::string stop_failed_text(const std::string& reason) { return stop_failed_prefix + reason + ")."; }

net::ClientOptions stop_client_options(app::App& app) { return api_client_options(app, stop_timeout); }

StopOutcome tray_stop(app::App& app) {
    const auto session = app.state.tray_state.with([](const TrayState& s) { return s.session; });
    if (!session) {
        app::log_line(app, log_stop_without_session);
        return {StopOutcome::Kind::signed_out, ""};
    }
    const StopOutcome outcome = send_stop(app, *session);

    // The tray follows the stop within about a second; the timer window's page reloads its data.
    ask_for_poll(app);
    if (app.platform.has_window("popover")) (void)app.platform.eval_script("popover", bridge::refresh_call);
    return outcome;
}

bool report_stop_failure(app::App& app, const StopOutcome& outcome) {
    switch (outcome.kind) {
        case StopOutcome::Kind::stopped: return false;
        case StopOutcome::Kind::signed_out:
            (void)app.platform.message_dialog(stop_dialog_title, stop_signed_out_text, platform::DialogKind::Warning);
            return false;
        case StopOutcome::Kind::failed: break;
    }
    const auto answer = app.platform.ask_dialog(
        platform::DialogText{.title = stop_dialog_title,
                             .text = stop_failed_text(outcome.reason),
                             .kind = platform::DialogKind::Warning,
                             .secondary = stop_may_still_run_text},
        platform::QuestionButtons{stop_try_again_label, stop_close_label, platform::DialogDefault::Yes});
    // Closed by its window button, or no dialog could show: nothing more.
    return answer && *answer;
}

support::Status start_tray_stop(app::App& app) {
    return app.spawn("tray-stop", [&app] {
        const StopOutcome outcome = tray_stop(app);
        // The stop is done: other stops may go while the user reads about this one.
        app.state.stop_in_flight.store(false);
        if (report_stop_failure(app, outcome)) (void)request_tray_stop(app);
    });
}

bool request_tray_stop(app::App& app) {
    if (app.state.stop_in_flight.exchange(true)) return false;  // a stop is under way
    if (start_tray_stop(app)) return true;
    app.state.stop_in_flight.store(false);
    return false;
}

}  // namespace kestrune::tray
