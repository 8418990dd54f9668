/*
 * Numbers each request on arrival, fills in its status and body once it is answered, and lists the
 * records as JSON. Arrival and answer are two steps joined by the number that record_arrival
 * returns, so the caller must carry it from one to the other. One mutex guards the records and the
 * counter, and numbers rise from the front of the deque to its back.
 */
#include "request_log.hpp"

#include <array>

#include "time_text.hpp"

namespace kestrune::devservice {
namespace {

nlohmann::json record_json(const RequestRecord& record) {
    nlohmann::json json = {
        {"seq", record.seq},       {"listener", record.listener},
        {"host", record.host},     {"method", record.method},
        {"path", record.path},     {"query", record.query},
        {"auth", record.auth},     {"authUser", record.auth_user},
        {"origin", record.origin}, {"contentType", record.content_type},
        {"status", record.status}, {"monotonic", seconds_text(record.monotonic_ns)},
        {"time", record.time},
    };
    json["body"] = record.body ? *record.body : nlohmann::json(nullptr);
    return json;
}

bool is_credential_key(std::string_view key) {
    static constexpr std::array<std::string_view, 7> keys = {"code",     "token",        "state", "lstate",
                                                             "password", "access_token", "secret"};
    for (const auto known : keys) {
        if (key == known) return true;
    }
    return false;
}

}  // namespace

std::uint64_t record_arrival(RequestLog& log, RequestRecord record) {
    std::scoped_lock lock(log.mutex);
    record.seq = log.next_seq++;
    log.records.push_back(std::move(record));
    // At capacity the oldest record goes, so an answer can come for a record that is no longer
    // here; record_answer then changes nothing.
    if (log.records.size() > request_log_capacity) log.records.pop_front();
    return log.records.back().seq;
}

void record_answer(RequestLog& log, std::uint64_t seq, int status, std::optional<nlohmann::json> body) {
    std::scoped_lock lock(log.mutex);
    // Searches from the newest end, where a request being answered usually is. Numbers fall along
    // the way, so the first smaller one proves the record is gone.
    for (auto it = log.records.rbegin(); it != log.records.rend(); ++it) {
        if (it->seq == seq) {
            it->status = status;
            it->body = std::move(body);
            return;
        }
        if (it->seq < seq) return;
    }
}

nlohmann::json requests_since(RequestLog& log, std::uint64_t since) {
    nlohmann::json list = nlohmann::json::array();
    std::scoped_lock lock(log.mutex);
    for (const auto& record : log.records) {
        if (record.seq > since) list.push_back(record_json(record));
    }
    return {{"requests", std::move(list)}, {"last", log.next_seq - 1}};
}

void reset(RequestLog& log) {
    std::scoped_lock lock(log.mutex);
    // The counter is left alone, so numbers are not reused and a "last" value fetched before the
    // reset still works as `since`.
    log.records.clear();
}

std::string masked_query(std::string_view query) {
    std::string out;
    std::size_t start = 0;
    // Running while start equals the size keeps a trailing "&": "code=abc&x=1&" becomes
    // "code=***&x=1&".
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (!out.empty() || start > 0) out += '&';
        if (equals != std::string_view::npos && is_credential_key(pair.substr(0, equals))) {
            out += pair.substr(0, equals);
            out += "=***";
        } else {
            out += pair;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace kestrune::devservice
