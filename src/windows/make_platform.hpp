// Builds the Windows window shell. No Windows types here: the process entry
// only sees the platform port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace kestrune::windows {

std::unique_ptr<platform::Platform> make_win_platform(std::vector<std::string> argv);

}  // namespace kestrune::windows
