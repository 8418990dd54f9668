/*
 * Ends the program for good; a failed hide never stops the exit.
 */
#include "app/quit.hpp"

namespace kestrune::app {

void quit_application(App& app) {
    if (app.platform.has_tray_icon(tray_icon_id)) (void)app.platform.set_tray_visible(tray_icon_id, false);
    app.platform.exit(0);
}

}  // namespace kestrune::app
