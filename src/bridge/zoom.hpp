// The main window's zoom, kept in "zoom.json".
#pragma once

#include <string>

#include "app/app.hpp"

namespace kestrune::bridge {

// The application-wide menu-event handler (the zoom ids).
void on_app_menu_event(app::App& app, const std::string& id);

}  // namespace kestrune::bridge
