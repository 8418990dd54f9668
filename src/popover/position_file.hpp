// The timer window's remembered spot: "popover-position.json", and the
// "popover" entry of the window-state file as its fallback.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace kestrune::popover {

inline constexpr const char* position_file_name = "popover-position.json";
inline constexpr const char* window_state_file_name = ".window-state.json";

// A saved rectangle in physical pixels, as reals.
struct PopoverRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PopoverRect&) const = default;
};

// Usable when "x", "y", "width" and "height" are all JSON numbers and both
// sizes are greater than 0; other keys are ignored.
std::optional<PopoverRect> usable_rect(const nlohmann::json& value);

// The position file's text read with the rule above (none when not JSON).
// Pure: safe for any input (fuzzed).
std::optional<PopoverRect> position_from_text(std::string_view text);

// The "popover" entry of the window-state file's text, read the same way.
std::optional<PopoverRect> window_state_popover_rect(std::string_view text);

// The file's whole content: {"x":…,"y":…,"width":…,"height":…}, no line end.
std::string position_file_text(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

// Writes the position file; every failure is a log line.
void save_popover_position(app::App& app, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

}  // namespace kestrune::popover
