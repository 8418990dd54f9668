#include "popover/position_file.hpp"

#include <filesystem>

#include "app/log.hpp"
#include "app/settings_file.hpp"

namespace kestrune::popover {

namespace {

std::optional<nlohmann::json> parse_json(std::string_view text) {
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<PopoverRect> usable_rect(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    double numbers[4];
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const auto it = value.find(keys[i]);
        if (it == value.end() || !it->is_number()) return std::nullopt;
        numbers[i] = it->get<double>();
    }
    if (!(numbers[2] > 0) || !(numbers[3] > 0)) return std::nullopt;
    return PopoverRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::optional<PopoverRect> position_from_text(std::string_view text) {
    const auto value = parse_json(text);
    if (!value) return std::nullopt;
    return usable_rect(*value);
}

std::optional<PopoverRect> window_state_popover_rect(std::string_view text) {
    const auto value = parse_json(text);
    if (!value || !value->is_object()) return std::nullopt;
    const auto it = value->find("popover");
    if (it == value->end()) return std::nullopt;
    return usable_rect(*it);
}

std::string position_file_text(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"width\":" + std::to_string(width) +
           ",\"height\":" + std::to_string(height) + "}";
}

void save_popover_position(app::App& app, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) {
        app::log_line(app, "popover: not saving a zero-size position");
        return;
    }
    const auto dir = app.platform.config_dir();
    if (!dir) {
        app::log_line(app, "popover: no config dir, so the timer position will not survive a restart");
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(*dir, ignored);
    if (const auto written =
            app::replace_settings_text(*dir / position_file_name, position_file_text(x, y, width, height));
        !written)
        app::log_line(app, "popover: could not write its position (" + written.error() + ")");
}

}  // namespace kestrune::popover
