// Value types of the port: pixels, monitors, rectangles and images as the
// window system gives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::platform {

// Physical pixels, as the window system reports them.
struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

// A monitor's whole area (not its work area), in physical pixels.
struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1.0;
    bool operator==(const Monitor&) const = default;
};

// A rectangle in physical pixels, as reals (the tray icon's rectangle).
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// A decoded image, 8-bit RGBA, rows top to bottom, no padding.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    bool operator==(const RgbaImage&) const = default;
};

}  // namespace kestrune::platform
