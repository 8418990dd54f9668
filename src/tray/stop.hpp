// The stop sent from the tray menu.
#pragma once

#include "app/app.hpp"

namespace kestrune::tray {

// Runs the tray stop on a thread of its own, which clears stop_in_flight when done.
platform::Status start_tray_stop(app::App& app);

}  // namespace kestrune::tray
