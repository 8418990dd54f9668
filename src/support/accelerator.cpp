#include "support/accelerator.hpp"

#include <array>
#include <utility>

#include "support/text.hpp"

namespace kestrune::support {

namespace {

constexpr std::array<std::pair<std::string_view, ShortcutModifier>, 15> modifier_words{{
    {"alt", shortcut_alt},
    {"option", shortcut_alt},
    {"ctrl", shortcut_ctrl},
    {"control", shortcut_ctrl},
    {"cmdorctrl", shortcut_ctrl},
    {"cmdorcontrol", shortcut_ctrl},
    {"commandorctrl", shortcut_ctrl},
    {"commandorcontrol", shortcut_ctrl},
    {"shift", shortcut_shift},
    {"super", shortcut_super},
    {"cmd", shortcut_super},
    {"command", shortcut_super},
    {"win", shortcut_super},
    {"windows", shortcut_super},
    {"meta", shortcut_super},
}};

// Key names of the grammar and the canonical names they stand for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> named_keys{{
    {"up", "UP"},          {"down", "DOWN"},        {"left", "LEFT"},
    {"right", "RIGHT"},    {"arrowup", "UP"},       {"arrowdown", "DOWN"},
    {"arrowleft", "LEFT"}, {"arrowright", "RIGHT"}, {"home", "HOME"},
    {"end", "END"},        {"tab", "TAB"},          {"space", "SPACE"},
    {"enter", "ENTER"},    {"return", "ENTER"},     {"escape", "ESCAPE"},
    {"esc", "ESCAPE"},     {"pageup", "PAGEUP"},    {"pagedown", "PAGEDOWN"},
    {"delete", "DELETE"},  {"insert", "INSERT"},    {"backspace", "BACKSPACE"},
}};

// The X keysym names of the canonical key names that are not a letter, a
// digit or a function key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> keysyms{{
    {"UP", "Up"},
    {"DOWN", "Down"},
    {"LEFT", "Left"},
    {"RIGHT", "Right"},
    {"HOME", "Home"},
    {"END", "End"},
    {"TAB", "Tab"},
    {"SPACE", "space"},
    {"ENTER", "Return"},
    {"ESCAPE", "Escape"},
    {"PAGEUP", "Page_Up"},
    {"PAGEDOWN", "Page_Down"},
    {"DELETE", "Delete"},
    {"INSERT", "Insert"},
    {"BACKSPACE", "BackSpace"},
}};

std::string_view trim(std::string_view text) {
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The canonical name of a key piece (already lower-cased), or empty when it is no key.
std::string key_name(const std::string& lower) {
    if (lower.size() == 1) {
        const char c = lower[0];
        if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
        if (c >= '0' && c <= '9') return lower;
        return {};
    }
    for (const auto& [name, canonical] : named_keys)
        if (lower == name) return std::string(canonical);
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

support::Result<ShortcutKeys> parse_shortcut_keys(std::string_view shortcut) {
    ShortcutKeys keys;
    std::string_view rest = shortcut;
    while (true) {
        const auto plus = rest.find('+');
        const std::string_view piece = trim(rest.substr(0, plus));
        if (piece.empty()) return support::fail("the shortcut \"" + std::string(shortcut) + "\" has an empty part");
        const std::string lower = ascii_lower(piece);
        bool is_modifier = false;
        for (const auto& [word, modifier] : modifier_words)
            if (lower == word) {
                keys.modifiers |= modifier;
                is_modifier = true;
            }
        if (!is_modifier) {
            if (!keys.key.empty())
                return support::fail("the shortcut \"" + std::string(shortcut) + "\" has more than one key");
            keys.key = key_name(lower);
            if (keys.key.empty())
                return support::fail("\"" + std::string(piece) + "\" is not a key that can be grabbed");
        }
        if (plus == std::string_view::npos) break;
        rest = rest.substr(plus + 1);
    }
    if (keys.key.empty()) return support::fail("the shortcut \"" + std::string(shortcut) + "\" has no key");
    if (keys.modifiers == 0) return support::fail("the shortcut \"" + std::string(shortcut) + "\" has no modifier");
    return keys;
}

support::Result<std::string> grab_accelerator(std::string_view shortcut) {
    const auto keys = parse_shortcut_keys(shortcut);
    if (!keys) return support::fail(keys.error());
    std::string accelerator;
    if (keys->modifiers & shortcut_ctrl) accelerator += "<Ctrl>";
    if (keys->modifiers & shortcut_alt) accelerator += "<Alt>";
    if (keys->modifiers & shortcut_shift) accelerator += "<Shift>";
    if (keys->modifiers & shortcut_super) accelerator += "<Super>";
    for (const auto& [name, keysym] : keysyms)
        if (keys->key == name) return accelerator + std::string(keysym);
    return accelerator + keys->key;
}

}  // namespace kestrune::support
