// The messages pages send to the shell: a JSON text {"command": name,
// "args": object}, checked before anything acts on it.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kestrune::support {

inline constexpr std::size_t page_message_limit = std::size_t{1024} * 1024;  // bytes

struct PageMessage {
    std::string name;
    nlohmann::json args = nlohmann::json::object();
};

// Fails with a text for the page when the message is too large, not a JSON
// object with a string "command", or carries arguments that are not an
// object. Missing or null arguments count as an empty object.
support::Result<PageMessage> parse_page_message(std::string_view text, std::size_t limit = page_message_limit);

}  // namespace kestrune::support
