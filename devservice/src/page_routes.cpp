#include "page_routes.hpp"

#include <array>
#include <utility>

#include "pages.hpp"
#include "time_text.hpp"

namespace kestrune::devservice {
namespace {

// Path → embedded page.
constexpr std::array<std::pair<const char*, const char*>, 6> page_paths = {{
    {"/", "index.html"},
    {"/index.html", "index.html"},
    {"/login", "login.html"},
    {"/popover", "popover.html"},
    {"/settings", "settings.html"},
    {"/auth/callback", "callback.html"},
}};

std::string content_type_for(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
    return "application/octet-stream";
}

void send_page(httplib::Response& res, std::string_view name) {
    const auto content = embedded_page(name);
    if (!content) {
        res.status = 404;
        res.set_content("Not found", "text/plain");
        return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(*content), content_type_for(name));
}

// What the pages need to know about this service, as a script.
std::string config_script(const Services& services) {
    const nlohmann::json config = {{"apiBase", api_base_for_pages(services.options)},
                                   {"testDriver", drives_pages(services.options)},
                                   {"providerOrigin", provider_origin(services.options)},
                                   // Shown on the sign-in page: every account's password.
                                   {"password", services.options.password}};
    return "window.KESTRUNE_DEV = Object.freeze(" + config.dump() + ");\n";
}

// The static stand-ins of the start page and the timer page (--static-pages).
const char* static_page(std::string_view name) {
    if (name == "index.html") return "static-index.html";
    if (name == "popover.html") return "static-popover.html";
    return nullptr;
}

}  // namespace

void add_page_routes(httplib::Server& server, Services& services, const std::string& listener) {
    for (const auto& [path, page] : page_paths) {
        const char* name = page;
        if (services.options.static_pages)
            if (const char* stand_in = static_page(page)) name = stand_in;
        server.Get(path, [&services, name](const httplib::Request&, httplib::Response& res) {
            hold_page(services.switches);  // a test switch: slow page loads
            if (pages_mode(services.switches).behaviour == Behaviour::unavailable) {
                // A test switch: a proxy in front of a service that is away.
                res.status = 503;
                res.set_header("Cache-Control", "no-store");
                res.set_content("<!DOCTYPE html><title>503</title><h1>503 Service Unavailable</h1>\n",
                                "text/html; charset=utf-8");
                return;
            }
            send_page(res, name);
        });
    }
    server.Get(R"(/assets/([A-Za-z0-9_-]+\.(css|js)))",
               [](const httplib::Request& req, httplib::Response& res) { send_page(res, req.matches[1].str()); });
    server.Get("/config.js", [&services](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(config_script(services), "text/javascript; charset=utf-8");
    });
    server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.Get("/ready", [&services, listener](const httplib::Request& req, httplib::Response& res) {
        const std::int64_t now = monotonic_ns();
        const std::string query =
            req.target.find('?') == std::string::npos ? std::string() : req.target.substr(req.target.find('?') + 1);
        record_ready(services.ready, {now, listener, req.get_header_value("Host"), query});
        res.set_header("Cache-Control", "no-store");
        res.status = 204;
    });
}

}  // namespace kestrune::devservice
