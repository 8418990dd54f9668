/*
 * Adds CORS headers for listed origins and answers preflights with the same check.
 */
#include "cors.hpp"

#include <algorithm>

namespace kestrune::devservice {

void allow_page_origins(const httplib::Request& req, httplib::Response& res, const std::vector<std::string>& origins) {
    if (!req.has_header("Origin")) return;
    const std::string origin = req.get_header_value("Origin");
    // An unlisted origin gets no headers, so its browser keeps the answer from the page.
    if (std::find(origins.begin(), origins.end(), origin) == origins.end()) return;
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", "Origin");
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
    res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    res.set_header("Access-Control-Max-Age", "600");
}

void answer_preflights(httplib::Server& server, std::vector<std::string> origins) {
    server.Options(".*", [origins = std::move(origins)](const httplib::Request& req, httplib::Response& res) {
        allow_page_origins(req, res, origins);
        // Sent for unlisted origins too; there the missing headers make the browser refuse the
        // real request.
        res.status = 204;
    });
}

}  // namespace kestrune::devservice
