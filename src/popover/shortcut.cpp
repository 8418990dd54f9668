#include "popover/shortcut.hpp"

namespace kestrune::popover {

// No shortcut can be registered yet, so none is ever pressed.
void on_global_shortcut(app::App&, const std::string&, platform::ShortcutState) {}

}  // namespace kestrune::popover
