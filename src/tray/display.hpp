// The tray's once-a-second display.
#pragma once

#include "app/app.hpp"

namespace kestrune::tray {

platform::Status start_display_loop(app::App& app);

}  // namespace kestrune::tray
