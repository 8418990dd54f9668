/*
 * Reads optional command arguments from JSON with three outcomes: an error for a value of the
 * wrong type, success with an empty optional for one not given, and success with the value.
 */
#include "bridge/commands.hpp"

namespace kestrune::bridge {

namespace {

std::unexpected<std::string> wrong_type(const std::string& command, const std::string& key, const char* expected) {
    return support::fail("invalid argument \"" + key + "\" for command " + command + ": expected " + expected);
}

// The pointer leads into args, so it must not be kept beyond them. Arguments that are not an
// object at all count as giving nothing.
const nlohmann::json* given(const nlohmann::json& args, const std::string& key) {
    if (!args.is_object()) return nullptr;
    const auto it = args.find(key);
    if (it == args.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace

support::Result<std::optional<std::string>> string_argument(const nlohmann::json& args, const std::string& command,
                                                            const std::string& key) {
    const nlohmann::json* value = given(args, key);
    // Success around an empty optional: callers test the result first, then the optional inside
    // it.
    if (value == nullptr) return std::optional<std::string>();
    if (!value->is_string()) return wrong_type(command, key, "a string or null");
    return std::optional<std::string>(value->get<std::string>());
}

support::Result<std::optional<bool>> bool_argument(const nlohmann::json& args, const std::string& command,
                                                   const std::string& key) {
    const nlohmann::json* value = given(args, key);
    if (value == nullptr) return std::optional<bool>();
    if (!value->is_boolean()) return wrong_type(command, key, "a boolean or null");
    return std::optional<bool>(value->get<bool>());
}

}  // namespace kestrune::bridge
