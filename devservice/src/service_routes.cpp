/*
 * Gives a listener its health probe and its JSON answer for unknown paths; the latter is a
 * server-wide error handler, not a route.
 */
#include "service_routes.hpp"

#include <unistd.h>

#include "http_json.hpp"

namespace kestrune::devservice {

void add_health_route(httplib::Server& server, Services& services) {
    server.Get(health_path, [&services](const httplib::Request&, httplib::Response& res) {
        // The process id lets a caller tell which running instance answered.
        send_json(res, 200,
                  {{"ok", true}, {"pid", static_cast<long>(getpid())}, {"testDriver", services.options.test_driver}});
    });
}

void answer_unknown_routes_with_json(httplib::Server& server) {
    // Called for every answer of 400 or more: only a 404 that nothing filled in is changed.
    const httplib::Server::HandlerWithResponse handler = [](const httplib::Request&, httplib::Response& res) {
        // A route that answers 404 with its own body keeps that body.
        if (res.status != 404 || !res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        send_error(res, 404, "Not found.");
        return httplib::Server::HandlerResponse::Handled;
    };
    server.set_error_handler(handler);
}

}  // namespace kestrune::devservice
