// Texts as the notification area takes them: the tooltip and the balloon's
// title and text live in fixed arrays of UTF-16 units, menu items read "&"
// as the mark of an access key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/notifications.hpp"

namespace kestrune::windows {

inline constexpr std::size_t tooltip_capacity = 128;       // szTip, with its terminating zero
inline constexpr std::size_t balloon_title_capacity = 64;  // szInfoTitle
inline constexpr std::size_t balloon_text_capacity = 256;  // szInfo

// The text in UTF-16, cut to fit `capacity` units with the terminating zero:
// a cut text ends in "…", and a surrogate pair is never split.
std::wstring fit_text(std::string_view utf8, std::size_t capacity);

// A menu item's label showing the text as it is ("&" doubled, no access key).
std::wstring menu_label(std::string_view utf8);

// What a balloon shows for a notification: it has no buttons, so a click
// on it stands for the first action, and its text says what the click does.
struct BalloonText {
    std::wstring title;
    std::wstring text;      // never empty: an empty text takes the balloon away
    std::string action_id;  // reported for a click: the first action's, else the click itself
};
BalloonText balloon_text(const platform::Notification& notification);

}  // namespace kestrune::windows
