// The desktop commands pages may call, and the trusted-page rule.
#pragma once

#include "app/app.hpp"
#include "platform/shell.hpp"

namespace kestrune::bridge {

// Selects the handler by exact name; false when the name is not a desktop command.
bool dispatch_desktop_command(app::App& app, const platform::CommandCall& call, platform::CommandResponder respond);

}  // namespace kestrune::bridge
