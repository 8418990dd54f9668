#include "tray/stop.hpp"

#include "app/log.hpp"
#include "support/thread.hpp"

namespace kestrune::tray {

// Stopping from the tray is not built yet: the stop is logged as impossible.
platform::Status start_tray_stop(app::App& app) {
    return app.spawn("tray-stop", [&app] {
        app::log_line(app, "tray: stop failed (stopping from the tray is not available in this build)");
        app.state.stop_in_flight.store(false);
    });
}

}  // namespace kestrune::tray
