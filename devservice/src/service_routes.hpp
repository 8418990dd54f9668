// Routes every listener has, as a real service would: a health probe, and a
// JSON 404 for paths nothing else answers.
#pragma once

#include <httplib.h>

#include "services.hpp"

namespace kestrune::devservice {

inline constexpr const char* health_path = "/health";

// GET /health: {"ok": true, "pid": …, "testDriver": …}.
void add_health_route(httplib::Server& server, Services& services);

// Unknown routes answer 404 with {"error": "Not found."}.
void answer_unknown_routes_with_json(httplib::Server& server);

}  // namespace kestrune::devservice
