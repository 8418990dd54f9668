// The requests the dev service has seen, for tests (/__test/requests) and the
// one line per request on standard error.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::devservice {

struct RequestRecord {
    std::uint64_t seq = 0;
    std::string listener;  // "pages", "pages-untrusted" or "api"
    std::string host;      // the Host header
    std::string method;
    std::string path;
    std::string query;      // as sent, without the "?"
    std::string auth;       // "none", "valid" or "invalid": the Bearer token of the Authorization header
    std::string auth_user;  // the user id of a valid token
    std::string origin;
    std::string content_type;
    std::optional<nlohmann::json> body;  // JSON bodies of API requests, never those of sign-in
    int status = 0;                      // 0 until answered
    std::int64_t monotonic_ns = 0;
    std::string time;  // RFC 3339
};

struct RequestLog {
    std::mutex mutex;
    std::deque<RequestRecord> records;
    std::uint64_t next_seq = 1;
};

inline constexpr std::size_t request_log_capacity = 20'000;

// Keeps the record, numbering it; returns its number.
std::uint64_t record_arrival(RequestLog& log, RequestRecord record);
// Completes a record once answered: the status, and the body, read only after routing.
void record_answer(RequestLog& log, std::uint64_t seq, int status, std::optional<nlohmann::json> body);

// {"requests": [...records after seq `since`...], "last": <highest number so far>}
nlohmann::json requests_since(RequestLog& log, std::uint64_t since);

void reset(RequestLog& log);

// The query with the values of credential-like keys (code, token, state, ...) masked.
std::string masked_query(std::string_view query);

}  // namespace kestrune::devservice
