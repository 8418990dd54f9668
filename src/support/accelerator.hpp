// Shortcut text (the grammar the timer window's shortcut is written in, for
// example "CommandOrControl+Shift+K" or the normalised "CTRL+SHIFT+K") read
// into its modifiers and its one key, and turned into the GTK accelerator
// notation the X11 key grabber parses ("<Ctrl><Shift>K").
#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kestrune::support {

// The modifiers of a combination, as bits.
enum ShortcutModifier : unsigned {
    shortcut_alt = 1,
    shortcut_ctrl = 2,
    shortcut_shift = 4,
    shortcut_super = 8,
};

// One combination: its modifier bits and its key's canonical name: an upper
// case letter, a digit, "F1" to "F24" (without leading zeros) or one of UP,
// DOWN, LEFT, RIGHT, HOME, END, TAB, SPACE, ENTER, ESCAPE, PAGEUP, PAGEDOWN,
// DELETE, INSERT, BACKSPACE.
struct ShortcutKeys {
    unsigned modifiers = 0;
    std::string key;
    bool operator==(const ShortcutKeys&) const = default;
};

// Fails when the text is not one combination with at least one modifier.
support::Result<ShortcutKeys> parse_shortcut_keys(std::string_view shortcut);

support::Result<std::string> grab_accelerator(std::string_view shortcut);

}  // namespace kestrune::support
