// Records every request a listener receives and writes one line per request to
// standard error.
#pragma once

#include <httplib.h>

#include <string>

#include "services.hpp"

namespace kestrune::devservice {

void log_requests(httplib::Server& server, Services& services, const std::string& listener);

}  // namespace kestrune::devservice
