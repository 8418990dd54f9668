// Lets the pages (on the pages port) call the API (on its own port) from a browser.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

namespace kestrune::devservice {

// Adds the CORS headers when the request's Origin is one of `origins`.
void allow_page_origins(const httplib::Request& req, httplib::Response& res, const std::vector<std::string>& origins);

// Answers the preflight (OPTIONS) of every path on the server.
void answer_preflights(httplib::Server& server, std::vector<std::string> origins);

}  // namespace kestrune::devservice
