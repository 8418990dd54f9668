/*
 * Builds JSON answers and reads JSON bodies, members and bearer tokens. The readers return nullopt
 * for malformed input instead of throwing, so the calling route picks the status to answer with.
 */
#include "http_json.hpp"

namespace kestrune::devservice {

void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response& res, int status, const std::string& message) {
    send_json(res, status, {{"error", message}});
}

std::optional<nlohmann::json> json_object_body(const httplib::Request& req) {
    // The last argument turns parse exceptions off: bad text gives a discarded value, which the
    // next test catches.
    auto parsed = nlohmann::json::parse(req.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

std::optional<std::string> bearer_token(const httplib::Request& req) {
    if (!req.has_header("Authorization")) return std::nullopt;
    const std::string value = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    // With <= rather than <, a header holding the scheme but no token after it also gives nothing.
    if (value.size() <= scheme.size() || value.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    return value.substr(scheme.size());
}

std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace kestrune::devservice
