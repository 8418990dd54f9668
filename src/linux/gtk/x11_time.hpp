// The X server's current time, for focus requests made outside any event.
// Kept apart because the X headers define names (Status, Bool) that clash
// with the platform port.
#pragma once

#include <gtk/gtk.h>

namespace kestrune::gtk {

// GDK_CURRENT_TIME when the widget has no X window yet.
guint32 x11_server_time(GtkWidget* widget);

}  // namespace kestrune::gtk
