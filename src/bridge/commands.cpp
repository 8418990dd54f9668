#include "bridge/commands.hpp"

namespace kestrune::bridge {

bool dispatch_desktop_command(app::App&, const platform::CommandCall&, platform::CommandResponder) { return false; }

}  // namespace kestrune::bridge
