#include "bridge/command_channel.hpp"

namespace kestrune::bridge {

// The command channel is not built yet; the timer page's commands have no effect.
platform::Status start_timer_window_command_watch(app::App&) { return {}; }

}  // namespace kestrune::bridge
