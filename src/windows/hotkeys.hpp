// The global shortcuts registered on the message window.
#pragma once

namespace kestrune::windows {

struct HotKeys {};

}  // namespace kestrune::windows
