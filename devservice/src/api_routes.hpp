// The REST API under /api/v1: sign-in, the running timer, start and stop.
#pragma once

#include <httplib.h>

#include "services.hpp"

namespace kestrune::devservice {

inline constexpr const char* api_prefix = "/api/v1";

void add_api_routes(httplib::Server& server, Services& services);

}  // namespace kestrune::devservice
