#include "linux/gtk/x11_frame.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <chrono>

namespace kestrune::gtk {

namespace {

// How long the first show waits for the window manager; it answers within a
// few milliseconds when it supports the request at all.
constexpr auto answer_wait = std::chrono::milliseconds(250);

std::optional<FrameExtents> read_frame_extents(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, window, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data);
    std::optional<FrameExtents> extents;
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr) {
        const auto* values = reinterpret_cast<const long*>(data);  // 32-bit items arrive as longs
        extents = FrameExtents{int(values[0]), int(values[1]), int(values[2]), int(values[3])};
    }
    if (data != nullptr) XFree(data);
    return extents;
}

}  // namespace

std::optional<FrameExtents> request_frame_extents(GdkWindow* window) {
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return std::nullopt;
    GdkDisplay* gdk_display = gdk_window_get_display(window);
    GdkScreen* screen = gdk_window_get_screen(window);
    if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
        return std::nullopt;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const Window xid = GDK_WINDOW_XID(window);
    const Atom property = gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_FRAME_EXTENTS");

    gdk_x11_display_error_trap_push(gdk_display);
    if (auto known = read_frame_extents(display, xid, property)) {
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
        return known;
    }
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = xid;
    request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(display, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);

    // Each read is a round trip, so the window manager's answer shows up as soon as it is set.
    std::optional<FrameExtents> extents;
    const auto deadline = std::chrono::steady_clock::now() + answer_wait;
    while (!(extents = read_frame_extents(display, xid, property)) && std::chrono::steady_clock::now() < deadline)
        g_usleep(2000);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return extents;
}

}  // namespace kestrune::gtk
