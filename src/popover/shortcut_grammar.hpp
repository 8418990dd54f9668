// The text grammar of the timer window's global shortcut and its one
// normalised form ("CTRL+SHIFT+T"): what the preferences store, what the
// key grabber receives and what pages are shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kestrune::popover {

inline constexpr const char* shortcut_empty_piece = "That shortcut has an empty piece. Use Ctrl+Shift+T.";
inline constexpr const char* shortcut_one_key = "A shortcut can only have one key.";
inline constexpr const char* shortcut_not_a_key_suffix = " isn't a key Kestrune can use in a shortcut.";
inline constexpr const char* shortcut_needs_key = "A shortcut needs a key, not only modifier keys.";
inline constexpr const char* shortcut_needs_modifier =
    "A shortcut needs Ctrl, Alt, Shift, or the Windows key, so it does not steal ordinary typing.";

// The normalised shortcut, none for a blank text, or the user-facing failure
// text. Pure: safe for any input (fuzzed).
support::Result<std::optional<std::string>> normalize_shortcut(std::string_view text);

}  // namespace kestrune::popover
