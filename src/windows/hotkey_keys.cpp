#include "windows/hotkey_keys.hpp"

#include <array>
#include <string>
#include <utility>

#include "support/accelerator.hpp"

namespace kestrune::windows {

namespace {

constexpr std::array<std::pair<std::string_view, UINT>, 15> named_keys{{
    {"UP", VK_UP},
    {"DOWN", VK_DOWN},
    {"LEFT", VK_LEFT},
    {"RIGHT", VK_RIGHT},
    {"HOME", VK_HOME},
    {"END", VK_END},
    {"TAB", VK_TAB},
    {"SPACE", VK_SPACE},
    {"ENTER", VK_RETURN},
    {"ESCAPE", VK_ESCAPE},
    {"PAGEUP", VK_PRIOR},
    {"PAGEDOWN", VK_NEXT},
    {"DELETE", VK_DELETE},
    {"INSERT", VK_INSERT},
    {"BACKSPACE", VK_BACK},
}};

// The virtual key of a canonical key name (see support::ShortcutKeys), 0 for none.
UINT virtual_key_of(const std::string& key) {
    if (key.size() == 1) {
        const char c = key[0];
        // The virtual keys of letters and digits are their upper-case ASCII codes.
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<UINT>(c);
        return 0;
    }
    for (const auto& [name, code] : named_keys)
        if (key == name) return code;
    if (key.size() >= 2 && key[0] == 'F') {
        unsigned number = 0;
        for (std::size_t i = 1; i < key.size(); ++i) {
            if (key[i] < '0' || key[i] > '9') return 0;
            number = number * 10 + static_cast<unsigned>(key[i] - '0');
            if (number > 24) return 0;
        }
        if (number >= 1) return VK_F1 + (number - 1);  // VK_F1 to VK_F24 are consecutive
    }
    return 0;
}

}  // namespace

support::Result<HotKeyCombination> hotkey_combination(std::string_view shortcut) {
    const auto keys = support::parse_shortcut_keys(shortcut);
    if (!keys) return support::fail(keys.error());
    HotKeyCombination combination;
    if (keys->modifiers & support::shortcut_alt) combination.modifiers |= MOD_ALT;
    if (keys->modifiers & support::shortcut_ctrl) combination.modifiers |= MOD_CONTROL;
    if (keys->modifiers & support::shortcut_shift) combination.modifiers |= MOD_SHIFT;
    if (keys->modifiers & support::shortcut_super) combination.modifiers |= MOD_WIN;
    combination.virtual_key = virtual_key_of(keys->key);
    if (combination.virtual_key == 0) return support::fail("\"" + keys->key + "\" has no key on Windows");
    return combination;
}

}  // namespace kestrune::windows
