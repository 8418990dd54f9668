#include "update/tray_flow.hpp"

#include "support/thread.hpp"

namespace kestrune::update {

// Updates are not built yet: the tray check says so in a dialog.
platform::Status start_tray_update_flow(app::App& app) {
    return app.spawn("tray-update", [&app] {
        (void)app.platform.message_dialog("Kestrune", "This copy of Kestrune can't update itself yet.",
                                          platform::DialogKind::Info);
    });
}

}  // namespace kestrune::update
