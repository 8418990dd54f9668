// Shortcut text (the grammar the timer window's shortcut is written in, for
// example "CommandOrControl+Shift+K" or the normalised "CTRL+SHIFT+K") turned
// into the GTK accelerator notation the X11 key grabber parses ("<Ctrl><Shift>K").
#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kestrune::support {

support::Result<std::string> grab_accelerator(std::string_view shortcut);

}  // namespace kestrune::support
