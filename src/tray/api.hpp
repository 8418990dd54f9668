// The two calls of the service's REST API that the tray makes on its own.
#pragma once

#include <string>

#include "app/app.hpp"
#include "net/http_client.hpp"
#include "tray/tray_state.hpp"

namespace kestrune::tray {

inline constexpr const char* running_timer_path = "/time-entries/timer/running?userId=";
inline constexpr const char* stop_timer_path = "/time-entries/timer/stop";

// The running timer's URL; the user id is checked at intake and needs no escaping.
std::string running_timer_url(const Session& session);
std::string stop_timer_url(const Session& session);

// The bearer "Authorization" header.
net::Headers auth_headers(const Session& session);

// The HTTP client options of the tray's requests, with the given time-out;
// the proxy comes from the desktop's settings, as the pages' does.
net::ClientOptions api_client_options(app::App& app, std::chrono::milliseconds timeout);

}  // namespace kestrune::tray
