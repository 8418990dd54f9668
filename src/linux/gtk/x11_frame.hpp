// The window manager's frame around a window that was never mapped, learned
// through _NET_REQUEST_FRAME_EXTENTS. Kept apart for the X headers' sake.
#pragma once

#include <gdk/gdk.h>

#include <optional>

namespace kestrune::gtk {

struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;  // logical pixels
};

// Asks the window manager for the frame it will put around `window` (realized,
// not mapped) and waits briefly for the answer; none when the window manager
// does not offer it or does not answer in time.
std::optional<FrameExtents> request_frame_extents(GdkWindow* window);

}  // namespace kestrune::gtk
