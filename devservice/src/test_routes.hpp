// Test-only endpoints under /__test/, on loopback like everything here; they
// exist only when the service runs with --test-driver.
#pragma once

#include <httplib.h>

#include <string>

#include "services.hpp"

namespace kestrune::devservice {

// The endpoints tests call: switches, the request log, page events, ready times, reset.
void add_test_control_routes(httplib::Server& server, Services& services);

// The endpoints the pages call when the test driver is on: take an action, report an event.
void add_test_page_routes(httplib::Server& server, Services& services, const std::string& listener);

// Paths the pages poll; kept out of the request log and standard error.
bool is_page_driver_path(const std::string& path);

}  // namespace kestrune::devservice
