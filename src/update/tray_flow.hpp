// The update check started from the tray menu.
#pragma once

#include "app/app.hpp"

namespace kestrune::update {

platform::Status start_tray_update_flow(app::App& app);

}  // namespace kestrune::update
