// Small helpers for JSON over cpp-httplib.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kestrune::devservice {

void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body);

// {"error": message}
void send_error(httplib::Response& res, int status, const std::string& message);

// The body as a JSON object, or nothing when it is not one.
std::optional<nlohmann::json> json_object_body(const httplib::Request& req);

// The token of an "Authorization: Bearer <token>" header.
std::optional<std::string> bearer_token(const httplib::Request& req);

// A string member, or nothing when it is missing, null or not a string.
std::optional<std::string> string_member(const nlohmann::json& object, const char* key);

}  // namespace kestrune::devservice
