#include "tray/api.hpp"

namespace kestrune::tray {

std::string running_timer_url(const Session& session) {
    return session.api_base + running_timer_path + session.user_id;
}

std::string stop_timer_url(const Session& session) { return session.api_base + stop_timer_path; }

net::Headers auth_headers(const Session& session) { return {{"Authorization", "Bearer " + session.token}}; }

net::ClientOptions api_client_options(const app::Config& config, std::chrono::milliseconds timeout) {
    // API calls never follow redirects: the bearer token goes to the API base only.
    return {.timeout = timeout, .follow_redirects = false, .user_agent = "Kestrune-Desktop/" + config.version};
}

}  // namespace kestrune::tray
