#include "tray/display.hpp"

namespace kestrune::tray {

// The display loop is not built yet; the tray keeps its initial texts.
platform::Status start_display_loop(app::App&) { return {}; }

}  // namespace kestrune::tray
