#include "tray/poller.hpp"

namespace kestrune::tray {

// The running-timer poller is not built yet.
platform::Status start_poller(app::App&) { return {}; }

}  // namespace kestrune::tray
