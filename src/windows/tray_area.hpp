// The notification-area icons, their menus and images.
#pragma once

namespace kestrune::windows {

struct TrayArea {};

}  // namespace kestrune::windows
