#include "bridge/zoom.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kestrune::bridge {

namespace {

std::optional<std::filesystem::path> zoom_file(app::App& app) {
    const auto dir = app.platform.config_dir();
    if (!dir) return std::nullopt;
    std::error_code ignored;
    std::filesystem::create_directories(*dir, ignored);
    return *dir / zoom_file_name;
}

}  // namespace

double clamp_zoom(double factor) {
    if (factor < zoom_min) return zoom_min;
    if (factor > zoom_max) return zoom_max;
    return factor;
}

std::string zoom_file_text(double factor) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, factor);
    return "{\"factor\":" + std::string(digits, result.ptr) + "}";
}

double zoom_from_text(const std::string& text) {
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_object()) return 1.0;
    const auto it = value.find("factor");
    if (it == value.end() || !it->is_number()) return 1.0;
    return clamp_zoom(it->get<double>());
}

double read_zoom_factor(app::App& app) {
    const auto path = zoom_file(app);
    if (!path) return 1.0;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return 1.0;
    std::stringstream content;
    content << in.rdbuf();
    if (in.bad()) return 1.0;
    return zoom_from_text(content.str());
}

void set_zoom_factor(app::App& app, double factor) {
    const double clamped = clamp_zoom(factor);
    if (const auto path = zoom_file(app)) {
        std::ofstream out(*path, std::ios::binary | std::ios::trunc);
        out << zoom_file_text(clamped);
    }
    if (app.platform.has_window("main")) (void)app.platform.set_zoom("main", clamped);
}

void on_app_menu_event(app::App& app, const std::string& id) {
    if (id == "zoom-in")
        set_zoom_factor(app, read_zoom_factor(app) + zoom_step);
    else if (id == "zoom-out")
        set_zoom_factor(app, read_zoom_factor(app) - zoom_step);
    else if (id == "zoom-actual")
        set_zoom_factor(app, 1.0);
}

}  // namespace kestrune::bridge
