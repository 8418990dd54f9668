#include "bridge/zoom.hpp"

namespace kestrune::bridge {

void on_app_menu_event(app::App&, const std::string&) {}

}  // namespace kestrune::bridge
