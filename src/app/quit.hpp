// Quitting: the tray icon's id and the explicit quit that every way out
// (the tray menu, the close button without a tray, the pages) shares.
#pragma once

#include "app/app.hpp"

namespace kestrune::app {

inline constexpr const char* tray_icon_id = "kestrune-tray";

// An explicit quit: hides the tray icon, then exits with code 0.
void quit_application(App& app);

}  // namespace kestrune::app
