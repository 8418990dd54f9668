#include "app/window_state.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "app/settings_file.hpp"

namespace kestrune::app {

namespace {

template <typename Int>
bool read_integer(const nlohmann::json& object, const char* key, Int& out) {
    const auto it = object.find(key);
    if (it == object.end()) return false;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return false;
        out = static_cast<Int>(value);
        return true;
    }
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
            value > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
            return false;
        out = static_cast<Int>(value);
        return true;
    }
    return false;
}

}  // namespace

WindowStates parse_window_states(std::string_view text) {
    WindowStates states;
    const auto root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object()) return states;
    for (const auto& [label, entry] : root.items()) {
        if (!entry.is_object()) continue;
        WindowGeometry geometry;
        if (!read_integer(entry, "x", geometry.x) || !read_integer(entry, "y", geometry.y) ||
            !read_integer(entry, "width", geometry.width) || !read_integer(entry, "height", geometry.height))
            continue;
        if (const auto it = entry.find("maximized"); it != entry.end() && it->is_boolean())
            geometry.maximized = it->get<bool>();
        states[label] = geometry;
    }
    return states;
}

std::string serialize_window_states(const WindowStates& states) {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    for (const auto& [label, g] : states) {
        nlohmann::ordered_json entry;
        entry["x"] = g.x;
        entry["y"] = g.y;
        entry["width"] = g.width;
        entry["height"] = g.height;
        entry["maximized"] = g.maximized;
        root[label] = std::move(entry);
    }
    return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

WindowStates read_window_states(const std::filesystem::path& dir) {
    const auto text = read_settings_text(dir / window_state_file);
    if (!text) return {};
    return parse_window_states(*text);
}

support::Status merge_window_states(const std::filesystem::path& dir, const WindowStates& updates) {
    WindowStates states = read_window_states(dir);
    for (const auto& [label, geometry] : updates) states[label] = geometry;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return replace_settings_text(dir / window_state_file, serialize_window_states(states));
}

}  // namespace kestrune::app
