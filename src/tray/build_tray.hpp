// The tray icon and its menu.
#pragma once

#include <string>

#include "app/app.hpp"

namespace kestrune::tray {

inline constexpr const char* tray_menu_id = "kestrune-tray-menu";

// Builds the six items, the menu and the icon. The error is the log line to write.
support::Status build_tray(app::App& app);

}  // namespace kestrune::tray
