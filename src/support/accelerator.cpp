#include "support/accelerator.hpp"

#include <array>
#include <utility>

#include "support/text.hpp"

namespace kestrune::support {

namespace {

enum Modifier : unsigned { Alt = 1, Ctrl = 2, Shift = 4, Super = 8 };

constexpr std::array<std::pair<std::string_view, Modifier>, 15> modifier_words{{
    {"alt", Alt},
    {"option", Alt},
    {"ctrl", Ctrl},
    {"control", Ctrl},
    {"cmdorctrl", Ctrl},
    {"cmdorcontrol", Ctrl},
    {"commandorctrl", Ctrl},
    {"commandorcontrol", Ctrl},
    {"shift", Shift},
    {"super", Super},
    {"cmd", Super},
    {"command", Super},
    {"win", Super},
    {"windows", Super},
    {"meta", Super},
}};

// Key names of the grammar and the X keysym names they stand for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> named_keys{{
    {"up", "Up"},          {"down", "Down"},        {"left", "Left"},
    {"right", "Right"},    {"arrowup", "Up"},       {"arrowdown", "Down"},
    {"arrowleft", "Left"}, {"arrowright", "Right"}, {"home", "Home"},
    {"end", "End"},        {"tab", "Tab"},          {"space", "space"},
    {"enter", "Return"},   {"return", "Return"},    {"escape", "Escape"},
    {"esc", "Escape"},     {"pageup", "Page_Up"},   {"pagedown", "Page_Down"},
    {"delete", "Delete"},  {"insert", "Insert"},    {"backspace", "BackSpace"},
}};

std::string_view trim(std::string_view text) {
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The keysym name of a key piece (already lower-cased), or empty when it is no key.
std::string keysym_name(const std::string& lower) {
    if (lower.size() == 1) {
        const char c = lower[0];
        if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
        if (c >= '0' && c <= '9') return lower;
        return {};
    }
    for (const auto& [name, keysym] : named_keys)
        if (lower == name) return std::string(keysym);
    if (lower.size() >= 2 && lower[0] == 'f') {
        unsigned value = 0;
        for (std::size_t i = 1; i < lower.size(); ++i) {
            if (lower[i] < '0' || lower[i] > '9') return {};
            value = value * 10 + static_cast<unsigned>(lower[i] - '0');
            if (value > 24) return {};
        }
        if (value >= 1) return "F" + std::to_string(value);
    }
    return {};
}

}  // namespace

support::Result<std::string> grab_accelerator(std::string_view shortcut) {
    unsigned modifiers = 0;
    std::string key;
    std::string_view rest = shortcut;
    while (true) {
        const auto plus = rest.find('+');
        const std::string_view piece = trim(rest.substr(0, plus));
        if (piece.empty()) return support::fail("the shortcut \"" + std::string(shortcut) + "\" has an empty part");
        const std::string lower = ascii_lower(piece);
        bool is_modifier = false;
        for (const auto& [word, modifier] : modifier_words)
            if (lower == word) {
                modifiers |= modifier;
                is_modifier = true;
            }
        if (!is_modifier) {
            if (!key.empty())
                return support::fail("the shortcut \"" + std::string(shortcut) + "\" has more than one key");
            key = keysym_name(lower);
            if (key.empty()) return support::fail("\"" + std::string(piece) + "\" is not a key that can be grabbed");
        }
        if (plus == std::string_view::npos) break;
        rest = rest.substr(plus + 1);
    }
    if (key.empty()) return support::fail("the shortcut \"" + std::string(shortcut) + "\" has no key");
    if (modifiers == 0) return support::fail("the shortcut \"" + std::string(shortcut) + "\" has no modifier");

    std::string accelerator;
    if (modifiers & Ctrl) accelerator += "<Ctrl>";
    if (modifiers & Alt) accelerator += "<Alt>";
    if (modifiers & Shift) accelerator += "<Shift>";
    if (modifiers & Super) accelerator += "<Super>";
    return accelerator + key;
}

}  // namespace kestrune::support
