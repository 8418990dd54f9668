// The timer window's URL-fragment command channel.
#pragma once

#include "app/app.hpp"

namespace kestrune::bridge {

platform::Status start_timer_window_command_watch(app::App& app);

}  // namespace kestrune::bridge
