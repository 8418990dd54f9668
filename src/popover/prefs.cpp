#include "popover/prefs.hpp"

namespace kestrune::popover {

// The timer window has no saved preferences yet.
void restore_popover_prefs(app::App&) {}

}  // namespace kestrune::popover
