// The timer window's shortcut as the GlobalShortcuts portal takes it.
#include <gtest/gtest.h>

#include <string>

#include "linux/gtk/xdg_trigger.hpp"

namespace {

using kestrune::gtk::xdg_trigger;

struct TriggerCase {
    const char* shortcut;
    const char* trigger;
};

TEST(XdgTrigger, EveryModifierAndKeyClass) {
    const TriggerCase cases[] = {
        // Each modifier, and all four in the trigger's order.
        {"CTRL+T", "CTRL+t"},
        {"ALT+T", "ALT+t"},
        {"SHIFT+T", "SHIFT+t"},
        {"SUPER+T", "LOGO+t"},
        {"ALT+CTRL+SHIFT+SUPER+T", "CTRL+ALT+SHIFT+LOGO+t"},
        {"CTRL+SHIFT+T", "CTRL+SHIFT+t"},
        // Letters are their lower-case keysyms; digits stay digits.
        {"CTRL+A", "CTRL+a"},
        {"CTRL+Z", "CTRL+z"},
        {"ALT+0", "ALT+0"},
        {"ALT+9", "ALT+9"},
        // Function keys by value, as typed with a leading zero too.
        {"CTRL+F1", "CTRL+F1"},
        {"CTRL+F07", "CTRL+F7"},
        {"ALT+SUPER+F24", "ALT+LOGO+F24"},
        // The named keys and their xkb keysym names.
        {"CTRL+UP", "CTRL+Up"},
        {"CTRL+DOWN", "CTRL+Down"},
        {"CTRL+LEFT", "CTRL+Left"},
        {"CTRL+RIGHT", "CTRL+Right"},
        {"CTRL+HOME", "CTRL+Home"},
        {"CTRL+END", "CTRL+End"},
        {"CTRL+TAB", "CTRL+Tab"},
        {"CTRL+SPACE", "CTRL+space"},
        {"ALT+ENTER", "ALT+Return"},
        {"ALT+SUPER+ESCAPE", "ALT+LOGO+Escape"},
        {"CTRL+PAGEUP", "CTRL+Page_Up"},
        {"CTRL+PAGEDOWN", "CTRL+Page_Down"},
        {"CTRL+DELETE", "CTRL+Delete"},
        {"CTRL+INSERT", "CTRL+Insert"},
        {"CTRL+BACKSPACE", "CTRL+BackSpace"},
        // Texts not yet normalised name the same triggers.
        {"Shift+CommandOrControl+t", "CTRL+SHIFT+t"},
        {"cmd+Option+ArrowUp", "ALT+LOGO+Up"},
    };
    for (const auto& c : cases) {
        const auto trigger = xdg_trigger(c.shortcut);
        ASSERT_TRUE(trigger.has_value()) << c.shortcut << ": " << trigger.error();
        EXPECT_EQ(*trigger, c.trigger) << c.shortcut;
    }
}

TEST(XdgTrigger, WhatIsNoShortcutFails) {
    for (const char* shortcut : {"", "T", "CTRL", "CTRL+", "CTRL+A+B", "CTRL+/", "CTRL+F25", "CTRL+F0", "CTRL+PGUP"})
        EXPECT_FALSE(xdg_trigger(shortcut).has_value()) << shortcut;
}

}  // namespace
