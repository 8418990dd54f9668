#include "tray/api.hpp"

namespace kestrune::tray {

std::string running_timer_url(const Session& session) {
    return session.api_base + running_timer_path + session.user_id;
}

std::string stop_timer_url(const Session& session) { return session.api_base + stop_timer_path; }

net::Headers auth_headers(const Session& session) { return {{"Authorization", "Bearer " + session.token}}; }

net::ClientOptions api_client_options(app::App& app, std::chrono::milliseconds timeout) {
    // API calls never follow redirects: the bearer token goes to the API base only.
    net::ClientOptions options;
    options.timeout = timeout;
    options.follow_redirects = false;
    options.user_agent = "Kestrune-Desktop/" + app.config.version;
    options.proxy_for = [&platform = app.platform](const std::string& url) { return platform.proxy_for_url(url); };
    return options;
}

}  // namespace kestrune::tray
