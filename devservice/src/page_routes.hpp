// The development pages: start page, sign-in, timer window, settings and the
// sign-in callback, their styles and scripts, and /ready for benchmarks.
#pragma once

#include <httplib.h>

#include <string>

#include "services.hpp"

namespace kestrune::devservice {

// `listener` names the copy ("pages" or "pages-untrusted") in records.
void add_page_routes(httplib::Server& server, Services& services, const std::string& listener);

}  // namespace kestrune::devservice
