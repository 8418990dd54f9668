#include "api_routes.hpp"

#include <cstring>
#include <functional>

#include "cors.hpp"
#include "http_json.hpp"
#include "time_text.hpp"

namespace kestrune::devservice {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* session_invalid_text = "Your session has ended. Sign in again.";
constexpr const char* wrong_password_text = "Wrong email or password.";
constexpr const char* other_user_text = "This session belongs to another user.";
constexpr const char* user_id_missing_text = "userId is required.";
constexpr const char* no_timer_text = "No timer is running.";
constexpr const char* unavailable_text = "The service is unavailable. Try again shortly.";
constexpr const char* bad_code_text = "This sign-in link has expired or was already used.";
constexpr const char* broken_body = "<html><body>Internal error</body>{\"timer_started_at\": ";

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json running_body(const std::optional<RunningTimerRecord>& timer, const std::string& user_id) {
    if (!timer) {
        return {{"id", nullptr},
                {"user_id", user_id},
                {"timer_started_at", nullptr},
                {"hours", 0},
                {"project_name", nullptr}};
    }
    return {{"id", timer->id},
            {"user_id", user_id},
            {"timer_started_at", rfc3339_utc(timer->started_at)},
            {"hours", timer->hours},
            {"project_name", optional_text(timer->project_name)}};
}

Json entry_body(const TimeEntry& entry) {
    return {{"id", entry.id},
            {"project_name", optional_text(entry.project_name)},
            {"started_at", rfc3339_utc(entry.started_at)},
            {"stopped_at", rfc3339_utc(entry.stopped_at)},
            {"hours", entry.hours}};
}

Json session_body(const SignedIn& signed_in) {
    return {{"token", signed_in.token},
            {"userId", signed_in.account.user_id},
            {"companyId", signed_in.account.company_id},
            {"email", signed_in.account.email}};
}

// The account of the request's Bearer token; answers 401 itself when there is none.
std::optional<Account> require_account(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto token = bearer_token(req);
    std::optional<Account> account;
    if (token) account = account_for_token(services.store, *token);
    if (!account) {
        res.set_header("WWW-Authenticate", "Bearer");
        send_error(res, 401, session_invalid_text);
    }
    return account;
}

// The user the request acts for must be the token's own user.
bool require_same_user(const Account& account, const std::optional<std::string>& user_id, httplib::Response& res) {
    if (!user_id || user_id->empty()) {
        send_error(res, 400, user_id_missing_text);
        return false;
    }
    if (*user_id != account.user_id) {
        send_error(res, 403, other_user_text);
        return false;
    }
    return true;
}

// Applies a test switch; true when it has answered the request already.
bool misbehave(Services& services, const EndpointMode& mode, httplib::Response& res) {
    switch (mode.behaviour) {
        case Behaviour::normal:
        case Behaviour::down: return false;
        case Behaviour::unauthorized:
            res.set_header("WWW-Authenticate", "Bearer");
            send_error(res, 401, session_invalid_text);
            return true;
        case Behaviour::unavailable: send_error(res, 503, unavailable_text); return true;
        case Behaviour::slow: wait_slowly(services.switches, mode.delay); return false;
        case Behaviour::garbage:
            res.status = 200;
            res.set_content(broken_body, "application/json");
            return true;
        case Behaviour::dropped:
            // The status line and headers go out, then the connection closes
            // before the body they announce.
            res.status = 200;
            res.set_content_provider(std::strlen(broken_body), "application/json",
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return true;
    }
    return false;
}

void sign_in_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto body = json_object_body(req);
    if (!body) return send_error(res, 400, "Send a JSON object with email and password.");
    const auto email = string_member(*body, "email");
    const auto password = string_member(*body, "password");
    const auto account = account_for_email(email.value_or(""));
    if (!account) return send_error(res, 400, account.error());
    if (password != services.options.password) return send_error(res, 401, wrong_password_text);
    send_json(res, 200, session_body(sign_in(services.store, *account)));
}

void sign_out_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    if (const auto token = bearer_token(req)) sign_out(services.store, *token);
    res.status = 204;
}

void exchange_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto body = json_object_body(req);
    const auto code = body ? string_member(*body, "code") : std::nullopt;
    if (!code || code->empty()) return send_error(res, 400, "Send a JSON object with the sign-in code.");
    const auto signed_in = exchange_sign_in_code(services.store, *code);
    if (!signed_in) return send_error(res, 400, bad_code_text);
    send_json(res, 200, session_body(*signed_in));
}

void me_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto account = require_account(services, req, res);
    if (!account) return;
    send_json(res, 200, {{"userId", account->user_id}, {"companyId", account->company_id}, {"email", account->email}});
}

void running_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    // As the real service: a request without a valid token is answered 401, whatever the switches say.
    const auto account = require_account(services, req, res);
    if (!account) return;
    if (misbehave(services, running_mode(services.switches), res)) return;
    const std::optional<std::string> user_id =
        req.has_param("userId") ? std::optional(req.get_param_value("userId")) : std::nullopt;
    if (!require_same_user(*account, user_id, res)) return;
    send_json(res, 200, running_body(running_timer(services.store, *user_id), *user_id));
}

void start_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto account = require_account(services, req, res);
    if (!account) return;
    const auto body = json_object_body(req);
    if (!body) return send_error(res, 400, "Send a JSON object with userId and projectName.");
    const auto user_id = string_member(*body, "userId");
    if (!require_same_user(*account, user_id, res)) return;
    // A missing, null or empty project name is a timer without a project.
    const std::string project_text = string_member(*body, "projectName").value_or("");
    if (project_text.size() > 200) return send_error(res, 400, "The project name is too long.");
    const std::optional<std::string> project =
        project_text.empty() ? std::nullopt : std::optional<std::string>(project_text);
    double hours = 0;
    if (const auto found = body->find("hours"); found != body->end() && found->is_number()) {
        hours = found->get<double>();
    }
    // Tests start a timer that has been running for a while already.
    auto started_at = std::chrono::system_clock::now();
    if (const auto found = body->find("startedSecondsAgo"); found != body->end() && found->is_number_unsigned()) {
        const auto ago = found->get<std::uint64_t>();
        if (ago > 86400) return send_error(res, 400, "startedSecondsAgo is at most a day.");
        started_at -= std::chrono::seconds(ago);
    }
    const auto started = start_timer(services.store, *user_id, project, hours, started_at);
    if (!started) return send_error(res, 409, started.error());
    send_json(res, 201, running_body(*started, *user_id));
}

void stop_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto account = require_account(services, req, res);
    if (!account) return;
    if (misbehave(services, stop_mode(services.switches), res)) return;
    const auto body = json_object_body(req);
    const auto user_id = body ? string_member(*body, "userId") : std::nullopt;
    if (!require_same_user(*account, user_id, res)) return;
    const auto entry = stop_timer(services.store, *user_id, std::chrono::system_clock::now());
    if (!entry) return send_error(res, 404, no_timer_text);
    send_json(res, 200, {{"stopped", true}, {"entry", entry_body(*entry)}});
}

void entries_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto account = require_account(services, req, res);
    if (!account) return;
    const std::optional<std::string> user_id =
        req.has_param("userId") ? std::optional(req.get_param_value("userId")) : std::nullopt;
    if (!require_same_user(*account, user_id, res)) return;
    Json list = Json::array();
    const auto entries = time_entries(services.store, *user_id);
    for (auto it = entries.rbegin(); it != entries.rend() && list.size() < 20; ++it) list.push_back(entry_body(*it));
    send_json(res, 200, {{"entries", std::move(list)}});
}

}  // namespace

void add_api_routes(httplib::Server& server, Services& services) {
    using Route = void (*)(Services&, const httplib::Request&, httplib::Response&);
    const auto origins = page_origins(services.options);
    const auto bind = [&services, origins](Route route) {
        return [&services, origins, route](const httplib::Request& req, httplib::Response& res) {
            allow_page_origins(req, res, origins);
            route(services, req, res);
        };
    };
    const std::string prefix = api_prefix;
    server.Post(prefix + "/auth/login", bind(sign_in_route));
    server.Post(prefix + "/auth/logout", bind(sign_out_route));
    server.Post(prefix + "/auth/exchange", bind(exchange_route));
    server.Get(prefix + "/me", bind(me_route));
    server.Get(prefix + "/time-entries/timer/running", bind(running_route));
    server.Post(prefix + "/time-entries/timer/start", bind(start_route));
    server.Post(prefix + "/time-entries/timer/stop", bind(stop_route));
    server.Get(prefix + "/time-entries", bind(entries_route));
    answer_preflights(server, origins);
}

}  // namespace kestrune::devservice
