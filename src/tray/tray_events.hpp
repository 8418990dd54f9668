// What the tray's menu items and icon clicks do.
#pragma once

#include <string>

#include "app/app.hpp"

namespace kestrune::tray {

void on_tray_menu_event(app::App& app, const std::string& id);
void on_tray_icon_event(app::App& app, const platform::TrayEvent& event);
// Stops a running timer, or opens the timer window when none runs.
void timer_item_clicked(app::App& app);

}  // namespace kestrune::tray
