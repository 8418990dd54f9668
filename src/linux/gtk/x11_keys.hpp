// Global key grabs on the X11 root window. Kept apart from the rest of the
// backend because the X headers define names (Status, Bool) that clash with
// the platform port.
#pragma once

#include <gdk/gdk.h>

#include <expected>
#include <functional>
#include <string>

namespace kestrune::gtk {

// One combination as the X server sees it: a keycode and real modifiers.
struct KeyGrab {
    unsigned keycode = 0;
    unsigned modifiers = 0;
    bool operator==(const KeyGrab&) const = default;
    auto operator<=>(const KeyGrab&) const = default;
};

// The combination of a GTK accelerator ("<Ctrl><Shift>T"); fails when the
// keyboard has no key for it.
std::expected<KeyGrab, std::string> key_grab_of(const std::string& accelerator);

// Grabs the combination on the root window whatever the state of Caps Lock
// and Num Lock; fails (grabbing nothing) when another client holds it.
std::expected<void, std::string> grab_key(const KeyGrab& grab);
void ungrab_key(const KeyGrab& grab);

// Calls `on_key` for every press and release of a grabbed combination, with
// the lock modifiers taken out. Installed once, on the main thread.
void watch_grabbed_keys(std::function<void(const KeyGrab& key, bool pressed)> on_key);

}  // namespace kestrune::gtk
