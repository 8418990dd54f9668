// The remembered geometry of the windows: ".window-state.json" in the
// configuration directory, one object per window label with the outer
// position and size in physical pixels and whether it was maximized.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kestrune::app {

inline constexpr const char* window_state_file = ".window-state.json";

struct WindowGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool maximized = false;
    bool operator==(const WindowGeometry&) const = default;
};

using WindowStates = std::map<std::string, WindowGeometry>;

// Lenient: text that is not a JSON object gives no state; an entry that is not
// an object with integer "x", "y", "width" and "height" in range is skipped;
// a missing or non-boolean "maximized" counts as false.
WindowStates parse_window_states(std::string_view text);

// The whole file's content, compact, keys in the order x, y, width, height, maximized.
std::string serialize_window_states(const WindowStates& states);

// Reads the file in `dir`; a missing or unreadable file gives no state.
WindowStates read_window_states(const std::filesystem::path& dir);

// Writes `updates` over what the file already holds (entries of other windows
// stay) and replaces the file whole. Creates the directory when missing.
support::Status merge_window_states(const std::filesystem::path& dir, const WindowStates& updates);

}  // namespace kestrune::app
