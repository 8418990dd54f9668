#include "test_routes.hpp"

#include <charconv>
#include <optional>

#include "http_json.hpp"

namespace kestrune::devservice {
namespace {

// These two paths are constants because is_page_driver_path compares against them as well, which
// is how the request logger recognises the pages' polling.
constexpr const char* next_action_path = "/__test/next-action";
constexpr const char* page_event_path = "/__test/page-event";

std::uint64_t since_param(const httplib::Request& req) {
    if (!req.has_param("since")) return 0;
    const std::string text = req.get_param_value("since");
    std::uint64_t since = 0;
    // from_chars leaves the value at 0 when the text has no leading number or is too large, so
    // such a `since` acts like a missing one. Digits before other text count: "12x" gives 12.
    std::from_chars(text.data(), text.data() + text.size(), since);
    return since;
}

nlohmann::ordered_json modes_json(Services& services) {
    const auto running = running_mode(services.switches);
    const auto stop = stop_mode(services.switches);
    const auto pages = pages_mode(services.switches);
    return {{"running", behaviour_text(running.behaviour)},
            {"stop", behaviour_text(stop.behaviour)},
            {"pages", behaviour_text(pages.behaviour)},
            {"runningDelayMs", running.delay.count()},
            {"stopDelayMs", stop.delay.count()},
            {"pagesDelayMs", pages.delay.count()},
            {"provider", provider_navigates(services.switches) ? "navigates" : "normal"}};
}

// ?running=<behaviour>&stop=<behaviour>&pages=<normal|slow|503|down>&provider=<normal|navigates>&delay_ms=<n>
void mode_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    std::chrono::milliseconds delay{12'000};
    if (req.has_param("delay_ms")) {
        const std::string text = req.get_param_value("delay_ms");
        long long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc{} || end != text.data() + text.size() || value < 0 || value > 600'000) {
            return send_error(res, 400, "delay_ms must be between 0 and 600000");
        }
        delay = std::chrono::milliseconds(value);
    }
    if (req.has_param("pages")) {
        const auto behaviour = behaviour_from_text(req.get_param_value("pages"));
        if (behaviour != Behaviour::normal && behaviour != Behaviour::slow && behaviour != Behaviour::unavailable &&
            behaviour != Behaviour::down)
            return send_error(res, 400, "pages takes normal, slow, 503 or down");
    }
    std::optional<bool> navigates;
    if (req.has_param("provider")) {
        const std::string provider = req.get_param_value("provider");
        if (provider != "normal" && provider != "navigates")
            return send_error(res, 400, "provider takes normal or navigates");
        navigates = provider == "navigates";
    }
    for (const char* endpoint : {"running", "stop"})
        if (req.has_param(endpoint) && behaviour_from_text(req.get_param_value(endpoint)) == Behaviour::down)
            return send_error(res, 400, "only the pages can be down");
    for (const char* endpoint : {"running", "stop", "pages"}) {
        if (!req.has_param(endpoint)) continue;
        const auto behaviour = behaviour_from_text(req.get_param_value(endpoint));
        if (!behaviour) return send_error(res, 400, "use one of normal, 401, 503, slow, garbage, drop");
        const EndpointMode mode{*behaviour, delay};
        if (std::string_view(endpoint) == "running") {
            set_running_mode(services.switches, mode);
        } else if (std::string_view(endpoint) == "stop") {
            set_stop_mode(services.switches, mode);
        } else {
            // "down" stops the pages' listener; any other mode after it starts it again.
            const bool was_down = pages_mode(services.switches).behaviour == Behaviour::down;
            const bool down = mode.behaviour == Behaviour::down;
            if (was_down != down && services.pages_listening) {
                if (const auto changed = services.pages_listening(!down); !changed)
                    return send_error(res, 500, changed.error());
            }
            set_pages_mode(services.switches, mode);
        }
    }
    if (navigates) set_provider_navigates(services.switches, *navigates);
    send_json(res, 200, modes_json(services));
}

// {"page": "/popover", "host": "localhost" (optional), "action": {"type": ...}}
void action_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto body = json_object_body(req);
    const auto page = body ? string_member(*body, "page") : std::nullopt;
    // A missing body leaves page empty, so the first test also protects the uses of body after it.
    if (!page || !body->contains("action") || !(*body)["action"].is_object()) {
        return send_error(res, 400, "Send {\"page\": path, \"host\": optional, \"action\": {...}}.");
    }
    // A missing host becomes an empty string, which is passed on to queue_action as the host.
    const auto host = string_member(*body, "host").value_or("");
    const auto id = queue_action(services.driver, *page, host, (*body)["action"]);
    send_json(res, 200, {{"id", id}});
}

// Issues a code with the same call as the sign-in pages but without asking for a password, so a
// test can skip the form. A missing body or email is looked up as an empty email.
void sign_in_code_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto body = json_object_body(req);
    const auto account = account_for_email(body ? string_member(*body, "email").value_or("") : "");
    if (!account) return send_error(res, 400, account.error());
    send_json(res, 200, {{"code", issue_sign_in_code(services.store, *account)}, {"userId", account->user_id}});
}

void reset_route(Services& services, const httplib::Request&, httplib::Response& res) {
    // The pages answer again after a reset.
    if (pages_mode(services.switches).behaviour == Behaviour::down && services.pages_listening)
        if (const auto started = services.pages_listening(true); !started) return send_error(res, 500, started.error());
    // The switches are reset after the listener has started, because the check above needs the old
    // pages mode. If the start fails, the route has returned by now and no state has been cleared.
    reset(services.switches);
    set_feed_mode(services.feed, FeedMode::none);
    reset(services.requests);
    reset(services.driver);
    reset(services.ready);
    reset(services.store);
    send_json(res, 200, {{"reset", true}});
}

}  // namespace

void add_test_control_routes(httplib::Server& server, Services& services) {
    // The route pointer is copied into each handler, while the services are captured by reference.
    const auto bind = [&services](void (*route)(Services&, const httplib::Request&, httplib::Response&)) {
        return [&services, route](const httplib::Request& req, httplib::Response& res) { route(services, req, res); };
    };
    server.Get("/__test/mode", bind(mode_route));
    // GET and POST share one handler, so a mode can also be changed by simply opening an address.
    server.Post("/__test/mode", bind(mode_route));
    server.Get("/__test/requests", [&services](const httplib::Request& req, httplib::Response& res) {
        send_json(res, 200, requests_since(services.requests, since_param(req)));
    });
    server.Get("/__test/ready-times", [&services](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, ready_times_json(services.ready));
    });
    server.Get("/__test/page-events", [&services](const httplib::Request& req, httplib::Response& res) {
        send_json(res, 200, page_events_since(services.driver, since_param(req)));
    });
    server.Post("/__test/actions", bind(action_route));
    server.Post("/__test/sign-in-code", bind(sign_in_code_route));
    server.Post("/__test/reset", bind(reset_route));
    add_feed_switch_route(server, services);
}

void add_test_page_routes(httplib::Server& server, Services& services, const std::string& listener) {
    // Without page driving these paths are not registered at all, so they are treated like any
    // unknown path.
    if (!drives_pages(services.options)) return;
    server.Get(next_action_path, [&services](const httplib::Request& req, httplib::Response& res) {
        // A cached answer would hand the page an old action again, or hide a newly queued one.
        res.set_header("Cache-Control", "no-store");
        const auto action = take_action(services.driver, req.get_param_value("page"), req.get_param_value("host"));
        if (!action) {
            // 204 tells the polling page that no action is waiting for it.
            res.status = 204;
            return;
        }
        send_json(res, 200, *action);
    });
    server.Post(page_event_path, [&services, listener](const httplib::Request& req, httplib::Response& res) {
        // Kept as sent: a test may check the order of an answer's members.
        auto body = nlohmann::ordered_json::parse(req.body, nullptr, false);
        // With exceptions turned off, invalid JSON comes back as a discarded value. Arrays and
        // bare values are refused as well.
        if (body.is_discarded() || !body.is_object()) return send_error(res, 400, "Send a JSON object.");
        record_page_event(services.driver, std::move(body), listener);
        res.status = 204;
    });
}

bool is_page_driver_path(const std::string& path) { return path == next_action_path || path == page_event_path; }

}  // namespace kestrune::devservice
