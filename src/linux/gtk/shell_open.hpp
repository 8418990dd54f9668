// Opening URLs with the program the system associates with them.
#pragma once

#include <string>

#include "support/result.hpp"

namespace kestrune::gtk {

support::Status launch_default_for_uri(const std::string& uri);

}  // namespace kestrune::gtk
