#include "sign_in_routes.hpp"

#include <algorithm>
#include <charconv>

namespace kestrune::devservice {
namespace {

// The provider's page after its sign-in page.
constexpr const char* provider_next_path = "/signin/next";

constexpr const char* style =
    "<style>body{font-family:system-ui,sans-serif;background:#f8fafc;color:#0f172a;display:grid;"
    "place-items:center;min-height:100vh;margin:0}main{background:#fff;border:1px solid #e2e8f0;"
    "border-radius:12px;padding:28px 32px;width:360px}h1{font-size:20px;margin:0 0 6px}p{color:#475569}"
    "label{display:block;margin:12px 0 4px}input{width:100%;box-sizing:border-box;padding:8px}"
    "button{margin-top:16px;padding:8px 16px}.error{color:#b91c1c}</style>";

std::string escape_html(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

void send_html(httplib::Response& res, int status, const std::string& title, const std::string& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escape_html(title) +
                        "</title>" + style + "</head><body><main>" + body + "</main></body></html>",
                    "text/html; charset=utf-8");
}

// A port of the desktop's loopback listener: empty (none), or 1 to 65535 in decimal.
bool is_port_text(const std::string& text) {
    if (text.empty()) return true;
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc{} && end == text.data() + text.size() && port >= 1 && port <= 65535 &&
           text.front() != '0';
}

// The desktop's state: hexadecimal, at most 64 characters (empty without a port).
bool is_state_text(const std::string& text) {
    return text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string sign_in_form(const std::string& action, const std::string& email, const std::string& port,
                         const std::string& lstate, const std::string& error) {
    std::string form = "<form method=\"post\" action=\"" + escape_html(action) + "\" id=\"sign-in-form\">";
    form += "<label for=\"email\">Email</label><input type=\"email\" id=\"email\" name=\"email\" value=\"" +
            escape_html(email) + "\" autocomplete=\"username\" required>";
    form +=
        "<label for=\"password\">Password</label><input type=\"password\" id=\"password\" name=\"password\" "
        "autocomplete=\"current-password\" required>";
    if (!port.empty()) {
        form += "<input type=\"hidden\" name=\"port\" value=\"" + escape_html(port) + "\">";
        form += "<input type=\"hidden\" name=\"lstate\" value=\"" + escape_html(lstate) + "\">";
    }
    form += "<button type=\"submit\" id=\"sign-in\">Sign in</button></form>";
    if (!error.empty()) form += "<p class=\"error\" id=\"error\">" + escape_html(error) + "</p>";
    return form;
}

// The account for a form's email and password, or the error to show.
std::expected<Account, std::string> form_account(Services& services, const httplib::Request& req) {
    const auto account = account_for_email(req.get_param_value("email"));
    if (!account) return std::unexpected(account.error());
    if (req.get_param_value("password") != services.options.password)
        return std::unexpected(std::string("Wrong email or password."));
    return *account;
}

void browser_form_route(Services&, const httplib::Request& req, httplib::Response& res) {
    const std::string port = req.get_param_value("port");
    const std::string lstate = req.get_param_value("lstate");
    if (!is_port_text(port) || !is_state_text(lstate) || (!port.empty() && lstate.empty())) {
        return send_html(res, 400, "Sign-in link not valid",
                         "<h1>This sign-in link is not valid</h1><p>Start the sign-in again from Kestrune.</p>");
    }
    send_html(res, 200, "Kestrune — Sign in",
              "<h1>Sign in to Kestrune</h1><p>Kestrune Desktop continues as soon as you have signed in.</p>" +
                  sign_in_form(browser_sign_in_path, "dev@kestrune.test", port, lstate, ""));
}

void browser_sign_in_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const std::string port = req.get_param_value("port");
    const std::string lstate = req.get_param_value("lstate");
    if (!is_port_text(port) || !is_state_text(lstate) || (!port.empty() && lstate.empty())) {
        return send_html(res, 400, "Sign-in link not valid",
                         "<h1>This sign-in link is not valid</h1><p>Start the sign-in again from Kestrune.</p>");
    }
    const auto account = form_account(services, req);
    if (!account) {
        return send_html(
            res, 401, "Kestrune — Sign in",
            "<h1>Sign in to Kestrune</h1>" +
                sign_in_form(browser_sign_in_path, req.get_param_value("email"), port, lstate, account.error()));
    }
    res.set_redirect(desktop_return_url(port, lstate, issue_sign_in_code(services.store, *account)), 303);
}

void provider_page_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    // A test switch: the first page moves on to the next by itself after a second.
    const bool moves_on = req.path != provider_next_path && provider_navigates(services.switches);
    send_html(res, 200, "Identity provider — Sign in",
              "<h1>Identity provider</h1><p>A stand-in for the identity provider's account sign-in pages. In "
              "Kestrune Desktop this page does not stay open: sign-in continues in your browser.</p>" +
                  sign_in_form("/signin", "dev@kestrune.test", "", "", "") +
                  (moves_on ? std::string("<script>setTimeout(function () { location.assign('") + provider_next_path +
                                  "'); }, 1000);</script>"
                            : std::string()));
}

// Signing in on the provider from a plain browser ends on the service's callback page.
void provider_sign_in_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto account = form_account(services, req);
    if (!account) {
        return send_html(res, 401, "Identity provider — Sign in",
                         "<h1>Identity provider</h1>" +
                             sign_in_form("/signin", req.get_param_value("email"), "", "", account.error()));
    }
    const std::string code = issue_sign_in_code(services.store, *account);
    res.set_redirect("http://localhost:" + std::to_string(services.options.pages_port) + "/auth/callback?code=" + code,
                     303);
}

}  // namespace

std::string desktop_return_url(const std::string& port, const std::string& lstate, const std::string& code) {
    if (port.empty()) return "kestrune://auth/callback?code=" + code;
    return "http://127.0.0.1:" + port + "/?state=" + lstate + "&code=" + code;
}

void add_provider_routes(httplib::Server& server, Services& services) {
    const auto bind = [&services](void (*route)(Services&, const httplib::Request&, httplib::Response&)) {
        return [&services, route](const httplib::Request& req, httplib::Response& res) { route(services, req, res); };
    };
    server.Get("/", bind(provider_page_route));
    server.Get("/signin", bind(provider_page_route));
    server.Get(provider_next_path, bind(provider_page_route));
    server.Post("/signin", bind(provider_sign_in_route));
    server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
}

void add_browser_sign_in_routes(httplib::Server& server, Services& services) {
    const auto bind = [&services](void (*route)(Services&, const httplib::Request&, httplib::Response&)) {
        return [&services, route](const httplib::Request& req, httplib::Response& res) { route(services, req, res); };
    };
    server.Get(browser_sign_in_path, bind(browser_form_route));
    server.Post(browser_sign_in_path, bind(browser_sign_in_route));
}

}  // namespace kestrune::devservice
