// The running-timer poller.
#pragma once

#include "app/app.hpp"

namespace kestrune::tray {

platform::Status start_poller(app::App& app);

}  // namespace kestrune::tray
