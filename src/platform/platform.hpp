// The platform port: everything the subsystems need from the operating system
// and the window shell. Implemented by the GTK backend and by the test fake.
#pragma once

#include "platform/away.hpp"
#include "platform/connectivity.hpp"
#include "platform/desk.hpp"
#include "platform/facilities.hpp"
#include "platform/geometry.hpp"
#include "platform/notifications.hpp"
#include "platform/shell.hpp"
#include "platform/tray.hpp"
#include "platform/updater.hpp"
#include "platform/window_shell.hpp"
#include "support/result.hpp"

namespace kestrune::platform {

class Platform : public Shell,
                 public WindowShell,
                 public Tray,
                 public Paths,
                 public ShellOpen,
                 public DeepLinks,
                 public Autostart,
                 public Network,
                 public Dialogs,
                 public Updater,
                 public GlobalShortcut,
                 public Lifecycle,
                 public AwaySource,
                 public Connectivity,
                 public Notifications,
                 public Desk {};

}  // namespace kestrune::platform
