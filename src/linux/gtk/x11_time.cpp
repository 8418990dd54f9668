/*
 * Asks the X server for its time in a blocking round trip through the widget's own window.
 */
#include "linux/gtk/x11_time.hpp"

#include <gdk/gdkx.h>

namespace kestrune::gtk {

guint32 x11_server_time(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return GDK_CURRENT_TIME;
    return gdk_x11_get_server_time(window);
}

}  // namespace kestrune::gtk
