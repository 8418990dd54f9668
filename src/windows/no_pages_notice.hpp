// What a window shows while this build has no web view: one line saying that
// its pages are not available, painted with the system's own text drawing.
#pragma once

#include <windows.h>

namespace kestrune::windows {

// The line each window shows, and what the web view's operations fail with.
inline constexpr const char* no_pages_text = "This window's pages are not available in this build of Kestrune.";

// Logged once, when the windows are made.
inline constexpr const char* no_pages_log_line =
    "windows: pages are not available in this build (it has no web view); each window shows a line saying so";

// Paints the window's inside: its background and the line, centred.
void paint_no_pages_notice(HWND window, HDC dc, bool dark);

}  // namespace kestrune::windows
