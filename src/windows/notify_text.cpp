#include "windows/notify_text.hpp"

#include "support/utf16_windows.hpp"

namespace kestrune::windows {

namespace {

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// "Open the timer" → "open the timer": the label as the end of a sentence.
std::string as_sentence_end(std::string label) {
    if (label.size() >= 2 && label[0] >= 'A' && label[0] <= 'Z' && label[1] >= 'a' && label[1] <= 'z')
        label[0] = static_cast<char>(label[0] - 'A' + 'a');
    return label;
}

}  // namespace

std::wstring fit_text(std::string_view utf8, std::size_t capacity) {
    std::wstring wide = support::utf8_to_wide(utf8);
    if (capacity == 0) return {};
    if (wide.size() + 1 <= capacity) return wide;
    std::size_t keep = capacity >= 2 ? capacity - 2 : 0;  // room for "…" and the zero
    if (keep > 0 && is_high_surrogate(wide[keep - 1])) --keep;
    wide.resize(keep);
    if (capacity >= 2) wide += L'\u2026';
    return wide;
}

std::wstring menu_label(std::string_view utf8) {
    std::wstring label;
    for (const wchar_t unit : support::utf8_to_wide(utf8)) {
        if (unit == L'&') label += L'&';
        label += unit;
    }
    return label;
}

BalloonText balloon_text(const platform::Notification& notification) {
    BalloonText balloon;
    balloon.title = fit_text(notification.title, balloon_title_capacity);
    std::string text = notification.body;
    if (!notification.actions.empty()) {
        const auto& first = notification.actions.front();
        balloon.action_id = first.id;
        // The hint goes first into the little room there is: it says what a click does.
        const std::string hint = "Click to " + as_sentence_end(first.label) + ".";
        const std::wstring hint_wide = fit_text(hint, balloon_text_capacity / 2);
        const std::size_t room = balloon_text_capacity - hint_wide.size() - 1;  // "\n" between them
        std::wstring body = text.empty() ? std::wstring() : fit_text(text, room);
        balloon.text = body.empty() ? hint_wide : body + L"\n" + hint_wide;
    } else {
        balloon.action_id = platform::notification_clicked;
        balloon.text = fit_text(text, balloon_text_capacity);
    }
    if (balloon.text.empty()) balloon.text = L" ";
    return balloon;
}

}  // namespace kestrune::windows
