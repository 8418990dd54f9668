/*
 * Turns typed shortcut text into a fixed spelling, or into a message saying what is wrong with it.
 * normalize_shortcut splits at each plus sign, trims and upper-cases the piece, then tries it as a
 * modifier and after that as a key. Differences in aliases, letter case, spacing and modifier
 * order vanish, so results can be compared as plain strings, though F7 and F07 stay distinct.
 */
#include "popover/shortcut_grammar.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace kestrune::popover {

namespace {

// Left is the accepted word, right the modifier it becomes. The words must be upper case, as
// modifier_of compares them with upper-cased text. CMDORCTRL becomes CTRL, while CMD alone becomes
// SUPER.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> modifier_words{{
    {"ALT", "ALT"},
    {"OPTION", "ALT"},
    {"CTRL", "CTRL"},
    {"CONTROL", "CTRL"},
    {"CMDORCTRL", "CTRL"},
    {"CMDORCONTROL", "CTRL"},
    {"COMMANDORCTRL", "CTRL"},
    {"COMMANDORCONTROL", "CTRL"},
    {"SHIFT", "SHIFT"},
    {"SUPER", "SUPER"},
    {"CMD", "SUPER"},
    {"COMMAND", "SUPER"},
    {"WIN", "SUPER"},
    {"WINDOWS", "SUPER"},
    {"META", "SUPER"},
}};

// The rows that map a name to itself are needed too: apart from single characters and function
// keys, a name missing on the left is refused.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> named_keys{{
    {"UP", "UP"},          {"DOWN", "DOWN"},      {"LEFT", "LEFT"},
    {"RIGHT", "RIGHT"},    {"HOME", "HOME"},      {"END", "END"},
    {"TAB", "TAB"},        {"SPACE", "SPACE"},    {"ENTER", "ENTER"},
    {"ESCAPE", "ESCAPE"},  {"PAGEUP", "PAGEUP"},  {"PAGEDOWN", "PAGEDOWN"},
    {"DELETE", "DELETE"},  {"INSERT", "INSERT"},  {"BACKSPACE", "BACKSPACE"},
    {"ESC", "ESCAPE"},     {"RETURN", "ENTER"},   {"ARROWUP", "UP"},
    {"ARROWDOWN", "DOWN"}, {"ARROWLEFT", "LEFT"}, {"ARROWRIGHT", "RIGHT"},
}};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's characters and is valid only as long as they are.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string ascii_upper(std::string_view text) {
    // Only a to z change, whatever the locale; other bytes, such as those of UTF-8 letters, pass
    // through.
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<std::string_view> modifier_of(const std::string& upper) {
    for (const auto& [word, modifier] : modifier_words)
        if (upper == word) return modifier;
    return std::nullopt;
}

// The normalised key of an upper-cased piece, or none.
std::optional<std::string> key_of(const std::string& upper) {
    // A lone F ends here as a letter, before the function-key test.
    if (upper.size() == 1) {
        const char c = upper[0];
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return upper;
        return std::nullopt;
    }
    for (const auto& [name, key] : named_keys)
        if (upper == name) return std::string(key);
    // "F" and decimal digits worth 1 to 24, kept as typed ("F07").
    if (upper.size() >= 2 && upper[0] == 'F') {
        unsigned value = 0;
        for (std::size_t i = 1; i < upper.size(); ++i) {
            const char c = upper[i];
            if (c < '0' || c > '9') return std::nullopt;
            // The cap stops a long run of digits from overflowing: F24 gives 2, then 24, while
            // F99999 climbs to 999, then 1000, and stays there, out of range.
            value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 1000u);
        }
        if (value >= 1 && value <= 24) return upper;
    }
    return std::nullopt;
}

}  // namespace

support::Result<std::optional<std::string>> normalize_shortcut(std::string_view text) {
    const std::string_view whole = trim(text);
    if (whole.empty()) return std::optional<std::string>();

    // These views point into the modifier_words literals, so they outlive the upper-cased string
    // of each turn.
    std::vector<std::string_view> modifiers;
    std::optional<std::string> key;
    std::string_view rest = whole;
    while (true) {
        const auto plus = rest.find('+');
        // Without another plus, npos makes substr take all that is left. "Ctrl++T" and "Ctrl+"
        // both give an empty piece and fail.
        const std::string_view piece = trim(rest.substr(0, plus));
        if (piece.empty()) return support::fail(shortcut_empty_piece);
        const std::string upper = ascii_upper(piece);
        if (const auto modifier = modifier_of(upper)) {
            // Repeats collapse, so "Ctrl+Control+T" becomes "CTRL+T".
            if (std::find(modifiers.begin(), modifiers.end(), *modifier) == modifiers.end())
                modifiers.push_back(*modifier);
        } else {
            if (key) return support::fail(shortcut_one_key);
            key = key_of(upper);
            if (!key) return support::fail("\"" + std::string(piece) + "\"" + shortcut_not_a_key_suffix);
        }
        if (plus == std::string_view::npos) break;
        rest = rest.substr(plus + 1);
    }
    if (!key) return support::fail(shortcut_needs_key);
    if (modifiers.empty()) return support::fail(shortcut_needs_modifier);

    // Sorting makes the result independent of the typed order: "super + shift+t" becomes
    // "SHIFT+SUPER+T".
    std::sort(modifiers.begin(), modifiers.end());
    std::string normalized;
    for (const auto modifier : modifiers) {
        normalized += modifier;
        normalized += '+';
    }
    return std::optional<std::string>(normalized + *key);
}

}  // namespace kestrune::popover
