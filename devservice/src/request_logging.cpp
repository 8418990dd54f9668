#include "request_logging.hpp"

#include <charconv>
#include <cstdio>

#include "http_json.hpp"
#include "test_routes.hpp"
#include "time_text.hpp"

namespace kestrune::devservice {
namespace {

constexpr const char* seq_header = "X-Devservice-Request";

bool is_test_path(const std::string& path) { return path.starts_with("/__test/"); }

std::string query_of(const httplib::Request& req) {
    const auto mark = req.target.find('?');
    return mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
}

RequestRecord arrival_record(Services& services, const httplib::Request& req, const std::string& listener) {
    RequestRecord record;
    record.listener = listener;
    record.host = req.get_header_value("Host");
    record.method = req.method;
    record.path = req.path;
    record.query = query_of(req);
    record.origin = req.get_header_value("Origin");
    record.content_type = req.get_header_value("Content-Type");
    record.monotonic_ns = monotonic_ns();
    record.time = rfc3339_utc(std::chrono::system_clock::now());
    record.auth = "none";
    if (req.has_header("Authorization")) {
        record.auth = "invalid";
        if (const auto token = bearer_token(req)) {
            if (const auto account = account_for_token(services.store, *token)) {
                record.auth = "valid";
                record.auth_user = account->user_id;
            }
        }
    }
    return record;
}

// The JSON body of an API request; sign-in bodies carry passwords and codes and are never kept.
std::optional<nlohmann::json> kept_body(const httplib::Request& req) {
    if (!req.path.starts_with("/api/") || req.path.starts_with("/api/v1/auth/") || req.body.empty()) {
        return std::nullopt;
    }
    auto parsed = nlohmann::json::parse(req.body, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json("<not JSON>") : std::move(parsed);
}

void complete_record(Services& services, const httplib::Request& req, const httplib::Response& res) {
    if (!res.has_header(seq_header)) return;
    const std::string text = res.get_header_value(seq_header);
    std::uint64_t seq = 0;
    std::from_chars(text.data(), text.data() + text.size(), seq);
    // Before writing, a handler that set no status answers 200.
    record_answer(services.requests, seq, res.status == -1 ? 200 : res.status, kept_body(req));
}

}  // namespace

void log_requests(httplib::Server& server, Services& services, const std::string& listener) {
    server.set_pre_routing_handler([&services, listener](const httplib::Request& req, httplib::Response& res) {
        if (!is_test_path(req.path)) {
            const auto seq = record_arrival(services.requests, arrival_record(services, req, listener));
            res.set_header(seq_header, std::to_string(seq));
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The answer is recorded before it is written, so that a client that has
    // its answer finds it complete in the log; the logger, which runs after
    // writing, covers answers that skip this step.
    server.set_post_routing_handler(
        [&services](const httplib::Request& req, httplib::Response& res) { complete_record(services, req, res); });
    server.set_logger([&services, listener](const httplib::Request& req, const httplib::Response& res) {
        complete_record(services, req, res);
        // The pages' and the tests' polling would drown everything else.
        if (is_page_driver_path(req.path) || (is_test_path(req.path) && req.method == "GET")) return;
        const std::string query = masked_query(query_of(req));
        const std::string auth = req.has_header("Authorization") ? " (with Authorization)" : "";
        std::fprintf(stderr, "devservice: %s %s %s%s%s -> %d%s\n", listener.c_str(), req.method.c_str(),
                     req.path.c_str(), query.empty() ? "" : "?", query.c_str(), res.status, auth.c_str());
        std::fflush(stderr);
    });
}

}  // namespace kestrune::devservice
