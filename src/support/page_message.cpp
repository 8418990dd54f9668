#include "support/page_message.hpp"

namespace kestrune::support {

namespace {
constexpr const char* too_large_message = "The message to Kestrune is too large.";
constexpr const char* malformed_message = "The message to Kestrune is malformed.";
}  // namespace

support::Result<PageMessage> parse_page_message(std::string_view text, std::size_t limit) {
    if (text.size() > limit) return support::fail(too_large_message);
    auto root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object()) return support::fail(malformed_message);
    const auto command = root.find("command");
    if (command == root.end() || !command->is_string()) return support::fail(malformed_message);
    PageMessage message;
    message.name = command->get<std::string>();
    if (const auto args = root.find("args"); args != root.end() && !args->is_null()) {
        if (!args->is_object()) return support::fail("The arguments for " + message.name + " must be a JSON object.");
        message.args = std::move(*args);
    }
    return message;
}

}  // namespace kestrune::support
