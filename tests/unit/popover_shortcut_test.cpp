// The shortcut grammar, and changing the registered shortcut without ever
// leaving the user without a working one.
#include <gtest/gtest.h>

#include "fake/test_app.hpp"
#include "popover/shortcut.hpp"
#include "popover/shortcut_grammar.hpp"

namespace kestrune {
namespace {

using popover::normalize_shortcut;

// The normal form puts the modifiers in the order ALT, CTRL, SHIFT, SUPER, each once, and the key
// last, wherever they were typed: "T+Alt" becomes "ALT+T". Equal combinations thus become equal
// texts, which lets the other code compare them as strings. "CmdOrControl" maps to CTRL, but "cmd"
// alone maps to SUPER.
TEST(NormalizeShortcut, AcceptedTextsAndTheirNormalForm) {
    // Function keys keep their digits as typed while the number is held to 1 through 24: "f0024"
    // gives "F0024", whereas F0 and F25 are among the refusals below.
    const std::pair<const char*, const char*> cases[] = {
        {"ctrl+shift+t", "CTRL+SHIFT+T"},
        {" Shift + Ctrl + T ", "CTRL+SHIFT+T"},
        {"control+SHIFT+t", "CTRL+SHIFT+T"},
        {"CmdOrControl+Shift+T", "CTRL+SHIFT+T"},
        {"CommandOrCtrl+Shift+T", "CTRL+SHIFT+T"},
        {"Ctrl+Ctrl+T", "CTRL+T"},
        {"Ctrl+Control+T", "CTRL+T"},
        {"T+Alt", "ALT+T"},
        {"Win+Option+esc", "ALT+SUPER+ESCAPE"},
        {"cmd+space", "SUPER+SPACE"},
        {"Meta+Windows+Command+Super+1", "SUPER+1"},
        {"Ctrl+ArrowUp", "CTRL+UP"},
        {"Ctrl+arrowleft", "CTRL+LEFT"},
        {"Alt+Return", "ALT+ENTER"},
        {"Ctrl+f1", "CTRL+F1"},
        {"Ctrl+F24", "CTRL+F24"},
        {"Ctrl+F07", "CTRL+F07"},
        {"Ctrl+f", "CTRL+F"},
        {"Ctrl+f0024", "CTRL+F0024"},
        {"super+alt+shift+ctrl+pagedown", "ALT+CTRL+SHIFT+SUPER+PAGEDOWN"},
        {"Alt+Backspace", "ALT+BACKSPACE"},
        {"\tCtrl\t+\t9\n", "CTRL+9"},
    };
    for (const auto& [text, expected] : cases) {
        const auto normalized = normalize_shortcut(text);
        ASSERT_TRUE(normalized) << text << ": " << normalized.error();
        // There are two layers. The outer one tells whether the text was accepted, the inner one
        // whether it names a shortcut, hence the double dereference below.
        ASSERT_TRUE(normalized->has_value()) << text;
        EXPECT_EQ(**normalized, expected) << text;
    }
}

// Blank text is a success without a value, not an error. Turning the shortcut off with a blank
// field in set_popover_prefs depends on that.
TEST(NormalizeShortcut, BlankTextIsNoShortcut) {
    for (const char* text : {"", " ", "  \t\n "}) {
        const auto normalized = normalize_shortcut(text);
        ASSERT_TRUE(normalized) << '"' << text << '"';
        EXPECT_FALSE(normalized->has_value());
    }
}

// The rows also fix which message wins when several would fit. Pieces are read from left to right:
// "Ctrl+/+W" names the bad key, but "Ctrl+Q+/" already has its key, so the second one is refused
// without being looked up. An empty piece beats both the one-key rule ("Ctrl+Q+") and the missing
// modifier ("T+").
TEST(NormalizeShortcut, RefusalsWithTheirMessages) {
    const std::string empty_piece = "That shortcut has an empty piece. Use Ctrl+Shift+T.";
    const std::string one_key = "A shortcut can only have one key.";
    const std::string needs_key = "A shortcut needs a key, not only modifier keys.";
    const std::string needs_modifier =
        "A shortcut needs Ctrl, Alt, Shift, or the Windows key, so it does not steal ordinary typing.";
    // The message quotes the piece with its blanks trimmed but its case kept, so " Del " is shown
    // as "Del" and not "DEL".
    const auto not_a_key = [](const std::string& piece) {
        return "\"" + piece + "\" isn't a key Kestrune can use in a shortcut.";
    };
    // The F key with twenty digits is larger than a 64-bit integer can hold. It has to be refused
    // like F25, not wrapped round into the valid range.
    const std::pair<std::string, std::string> cases[] = {
        {"Ctrl+", empty_piece},
        {"Ctrl++T", empty_piece},
        {"+Ctrl+T", empty_piece},
        {"Ctrl+ +T", empty_piece},
        {"Ctrl", needs_key},
        {"Ctrl+Shift+Alt", needs_key},
        {"T", needs_modifier},
        {"F5", needs_modifier},
        {"Ctrl+é", not_a_key("é")},
        {"Ctrl+PgUp", not_a_key("PgUp")},
        {"Ctrl+ Del ", not_a_key("Del")},
        {"Ctrl+F25", not_a_key("F25")},
        {"Ctrl+F0", not_a_key("F0")},
        {"Ctrl+/", not_a_key("/")},
        {"Hyper+T", not_a_key("Hyper")},
        {"Ctrl+A+B", one_key},
        {"Ctrl+Q+W", one_key},
        {"Ctrl+/+W", not_a_key("/")},
        {"Ctrl+Q+/", one_key},
        {"Ctrl+F99999999999999999999", not_a_key("F99999999999999999999")},
        {"Ctrl+Q+", empty_piece},
        {"T+", empty_piece},
    };
    for (const auto& [text, message] : cases) {
        const auto normalized = normalize_shortcut(text);
        ASSERT_FALSE(normalized) << text;
        EXPECT_EQ(normalized.error(), message) << text;
    }
}

class Shortcut : public testing::Test {
protected:
    // Some tests compare the complete list of platform calls without clearing it first, so this
    // setup must not leave any calls recorded.
    void SetUp() override { t.add_config_windows(); }
    fake::TestApp t;
};

// Registering comes first because it is the step that can be refused; releasing the old shortcut
// first could leave the user with none.
TEST_F(Shortcut, ActivatingRegistersTheNewBeforeReleasingTheOld) {
    ASSERT_TRUE(popover::activate_shortcut(t.app, "CTRL+T"));
    // Planted so that the last check can tell a cleared error from one that was never set.
    t.state.last_shortcut_error.set("an old failure");
    ASSERT_TRUE(popover::activate_shortcut(t.app, "ALT+T"));
    EXPECT_EQ(t.platform.calls, (std::vector<std::string>{"register_shortcut CTRL+T", "register_shortcut ALT+T",
                                                          "unregister_shortcut CTRL+T"}));
    EXPECT_EQ(t.platform.shortcuts, std::vector<std::string>{"ALT+T"});
    EXPECT_EQ(t.state.active_shortcut.get(), "ALT+T");
    EXPECT_EQ(t.state.last_shortcut_error.get(), std::nullopt);
}

// Asking for the shortcut that is already active succeeds from the app's state alone. Registering
// it again would mean competing with its own registration.
TEST_F(Shortcut, ActivatingTheActiveOneDoesNotContactTheFacility) {
    ASSERT_TRUE(popover::activate_shortcut(t.app, "CTRL+T"));
    t.platform.calls.clear();
    ASSERT_TRUE(popover::activate_shortcut(t.app, "CTRL+T"));
    EXPECT_TRUE(t.platform.calls.empty());
}

// The refusal arrives before the old shortcut is released, so there is nothing to roll back. The
// returned message is also logged, with the "popover: " prefix.
TEST_F(Shortcut, TakenCombinationKeepsTheOldOneWorking) {
    ASSERT_TRUE(popover::activate_shortcut(t.app, "CTRL+T"));
    t.platform.fail("register_shortcut ALT+T", "BadAccess");
    const auto activated = popover::activate_shortcut(t.app, "ALT+T");
    ASSERT_FALSE(activated);
    EXPECT_EQ(activated.error(), "Couldn't register ALT+T (BadAccess). It may be in use by another app.");
    EXPECT_EQ(t.platform.shortcuts, std::vector<std::string>{"CTRL+T"});
    EXPECT_EQ(t.state.active_shortcut.get(), "CTRL+T");
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{
                                    "popover: Couldn't register ALT+T (BadAccess). It may be in use by another app."});
}

// By the time the release fails, the new shortcut already works, so the activation still counts as
// a success and the state moves on to ALT+T.
TEST_F(Shortcut, OldOneThatStaysRegisteredIsOnlyLogged) {
    ASSERT_TRUE(popover::activate_shortcut(t.app, "CTRL+T"));
    t.platform.fail("unregister_shortcut CTRL+T", "stuck");
    ASSERT_TRUE(popover::activate_shortcut(t.app, "ALT+T"));
    EXPECT_EQ(t.state.active_shortcut.get(), "ALT+T");
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"popover: old shortcut CTRL+T stayed registered (stuck)"});
}

TEST_F(Shortcut, DeactivatingAndItsFailure) {
    ASSERT_TRUE(popover::deactivate_shortcut(t.app));  // nothing active: nothing to release
    EXPECT_TRUE(t.platform.calls.empty());
    ASSERT_TRUE(popover::activate_shortcut(t.app, "CTRL+T"));

    t.platform.fail("unregister_shortcut CTRL+T", "stuck");
    const auto failed = popover::deactivate_shortcut(t.app);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Couldn't turn the shortcut off (stuck).");
    // The state keeps CTRL+T because the platform still holds it. Forgetting it here would leave
    // the second attempt below with nothing to release.
    EXPECT_EQ(t.state.active_shortcut.get(), "CTRL+T");

    t.platform.succeed("unregister_shortcut CTRL+T");
    t.state.last_shortcut_error.set("an old failure");
    ASSERT_TRUE(popover::deactivate_shortcut(t.app));
    EXPECT_EQ(t.state.active_shortcut.get(), std::nullopt);
    EXPECT_EQ(t.state.last_shortcut_error.get(), std::nullopt);
    EXPECT_TRUE(t.platform.shortcuts.empty());
}

// A single failure gives two lines: activation logs its own message first, then the restore wraps
// the same message in brackets. The order is part of the comparison.
TEST_F(Shortcut, FailedRestoreIsLoggedAfterTheActivationsLine) {
    t.platform.fail("register_shortcut CTRL+T", "BadAccess");
    popover::restore_shortcut(t.app, "CTRL+T");
    EXPECT_EQ(t.log_messages(),
              (std::vector<std::string>{
                  "popover: Couldn't register CTRL+T (BadAccess). It may be in use by another app.",
                  "popover: could not restore the shortcut (Couldn't register CTRL+T (BadAccess). It may be in use by "
                  "another app.)"}));
}

TEST_F(Shortcut, PressShowsTheTimerWindowAndReleaseDoesNothing) {
    // Hidden first, so that the check after the release means something.
    t.platform.windows.at("popover").visible = false;
    popover::on_global_shortcut(t.app, "CTRL+T", platform::ShortcutState::Released);
    EXPECT_FALSE(t.platform.windows.at("popover").visible);
    popover::on_global_shortcut(t.app, "CTRL+T", platform::ShortcutState::Pressed);
    EXPECT_TRUE(t.platform.windows.at("popover").visible);
    EXPECT_TRUE(t.platform.windows.at("popover").focused);
    // A second press keeps it shown.
    popover::on_global_shortcut(t.app, "CTRL+T", platform::ShortcutState::Pressed);
    EXPECT_TRUE(t.platform.windows.at("popover").visible);
}

}  // namespace
}  // namespace kestrune
