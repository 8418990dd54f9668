// The timer window's shortcut as RegisterHotKey takes it: every normalised
// shortcut has its MOD_* flags and virtual key, whatever the keyboard layout.
#include <gtest/gtest.h>

#include "popover/shortcut_grammar.hpp"
#include "windows/hotkey_keys.hpp"

namespace kestrune::windows {
namespace {

TEST(WindowsHotKeyCombination, MapsModifiersAndEveryKindOfKey) {
    struct Case {
        const char* text;
        UINT modifiers;
        UINT virtual_key;
    };
    const Case cases[] = {
        {"CTRL+SHIFT+T", MOD_CONTROL | MOD_SHIFT, 'T'},
        {"ALT+SUPER+F5", MOD_ALT | MOD_WIN, VK_F5},
        {"ALT+CTRL+SHIFT+SUPER+A", MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN, 'A'},
        {"CTRL+Z", MOD_CONTROL, 'Z'},
        {"CTRL+0", MOD_CONTROL, '0'},
        {"ALT+9", MOD_ALT, '9'},
        {"CTRL+F1", MOD_CONTROL, VK_F1},
        {"CTRL+F07", MOD_CONTROL, VK_F7},
        {"CTRL+F12", MOD_CONTROL, VK_F12},
        {"CTRL+F24", MOD_CONTROL, VK_F24},
        {"CTRL+UP", MOD_CONTROL, VK_UP},
        {"CTRL+DOWN", MOD_CONTROL, VK_DOWN},
        {"CTRL+LEFT", MOD_CONTROL, VK_LEFT},
        {"CTRL+RIGHT", MOD_CONTROL, VK_RIGHT},
        {"CTRL+HOME", MOD_CONTROL, VK_HOME},
        {"CTRL+END", MOD_CONTROL, VK_END},
        {"CTRL+TAB", MOD_CONTROL, VK_TAB},
        {"CTRL+SPACE", MOD_CONTROL, VK_SPACE},
        {"ALT+ENTER", MOD_ALT, VK_RETURN},
        {"ALT+SUPER+ESCAPE", MOD_ALT | MOD_WIN, VK_ESCAPE},
        {"CTRL+PAGEUP", MOD_CONTROL, VK_PRIOR},
        {"CTRL+PAGEDOWN", MOD_CONTROL, VK_NEXT},
        {"CTRL+DELETE", MOD_CONTROL, VK_DELETE},
        {"CTRL+INSERT", MOD_CONTROL, VK_INSERT},
        {"CTRL+BACKSPACE", MOD_CONTROL, VK_BACK},
        // The grammar's other spellings, as a hand-written preferences file may have them.
        {"CmdOrControl+Shift+t", MOD_CONTROL | MOD_SHIFT, 'T'},
        {"Win+Option+esc", MOD_ALT | MOD_WIN, VK_ESCAPE},
        {"Ctrl+ArrowUp", MOD_CONTROL, VK_UP},
        {"Alt+Return", MOD_ALT, VK_RETURN},
    };
    for (const auto& c : cases) {
        const auto combination = hotkey_combination(c.text);
        ASSERT_TRUE(combination) << c.text << ": " << combination.error();
        EXPECT_EQ(combination->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(combination->virtual_key, c.virtual_key) << c.text;
    }
}

TEST(WindowsHotKeyCombination, TakesWhatTheGrammarNormalisesAndRefusesTheRest) {
    // Every key of the grammar, through the normaliser the preferences use.
    const char* keys[] = {"a",   "m",      "z",      "0",        "5",      "9",      "f1",        "F09",      "F24",
                          "Up",  "Down",   "Left",   "Right",    "Home",   "End",    "Tab",       "Space",    "Enter",
                          "Esc", "Return", "PageUp", "PageDown", "Delete", "Insert", "Backspace", "ArrowLeft"};
    for (const char* key : keys) {
        const std::string text = std::string("Ctrl+Alt+") + key;
        const auto normalized = popover::normalize_shortcut(text);
        ASSERT_TRUE(normalized && *normalized) << text;
        EXPECT_TRUE(hotkey_combination(**normalized)) << **normalized;
    }
    for (const char* refused : {"T", "CTRL", "CTRL+", "CTRL+A+B", "CTRL+F0", "CTRL+F25", "CTRL+/", "CTRL+PGUP", ""})
        EXPECT_FALSE(hotkey_combination(refused)) << refused;
}

TEST(WindowsHotKeyCombination, TwoSpellingsOfOneKeyAreOneCombination) {
    EXPECT_EQ(hotkey_combination("CTRL+F7"), hotkey_combination("CTRL+F07"));
    EXPECT_NE(hotkey_combination("CTRL+F7"), hotkey_combination("CTRL+SHIFT+F7"));
}

}  // namespace
}  // namespace kestrune::windows
