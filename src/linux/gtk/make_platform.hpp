// Builds the Linux window shell. No GTK types here: the process entry only
// sees the platform port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace kestrune::gtk {

std::unique_ptr<platform::Platform> make_gtk_platform(std::vector<std::string> argv);

}  // namespace kestrune::gtk
