// The main window's zoom, kept in "zoom.json".
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"

namespace kestrune::bridge {

inline constexpr const char* zoom_file_name = "zoom.json";
inline constexpr double zoom_min = 0.6;
inline constexpr double zoom_max = 2.0;
inline constexpr double zoom_step = 0.1;

double clamp_zoom(double factor);

// The file's whole content: {"factor":<shortest round-trip decimal>}.
std::string zoom_file_text(double factor);

// The factor a file's content gives: clamped, or 1.0 when it gives none.
double zoom_from_text(const std::string& text);

// The saved factor; 1.0 when there is none.
double read_zoom_factor(app::App& app);

// Clamps, saves and applies to the main window.
void set_zoom_factor(app::App& app, double factor);

// The application-wide menu-event handler: "zoom-in", "zoom-out", "zoom-actual".
void on_app_menu_event(app::App& app, const std::string& id);

}  // namespace kestrune::bridge
