// The timer window's shortcut text as RegisterHotKey takes it: MOD_* flags
// and a virtual-key code. Pure: the same answer on every keyboard layout.
#pragma once

#include <windows.h>

#include <string_view>

#include "support/result.hpp"

namespace kestrune::windows {

struct HotKeyCombination {
    UINT modifiers = 0;    // MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN (MOD_NOREPEAT is added on registering)
    UINT virtual_key = 0;  // VK_*, or the letter's or digit's own code
    bool operator==(const HotKeyCombination&) const = default;
    auto operator<=>(const HotKeyCombination&) const = default;
};

// Fails with a text for anything that is not one combination of modifiers
// and a key (every normalised shortcut is one).
support::Result<HotKeyCombination> hotkey_combination(std::string_view shortcut);

}  // namespace kestrune::windows
