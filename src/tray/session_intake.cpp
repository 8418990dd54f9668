#include "tray/session_intake.hpp"

namespace kestrune::tray {

// The session intake is not built yet: pushes are accepted and dropped.
void on_set_session(app::App&, const std::string&, const std::string&, const std::string&, const std::string&) {}

}  // namespace kestrune::tray
