// The timer window's preferences file, the two commands' answer, and a change
// saved and applied with its rollbacks.
#include <gtest/gtest.h>

#include "app/settings_file.hpp"
#include "fake/test_app.hpp"
#include "popover/prefs.hpp"
#include "support/libc.hpp"

namespace kestrune {
namespace {

using nlohmann::json;

class Prefs : public testing::Test {
protected:
    void SetUp() override { t.add_config_windows(); }
    std::filesystem::path path() const { return t.config_dir() / "popover-prefs.json"; }
    std::string file() const { return fake::read_file(path()); }
    void write(const std::string& text) { fake::write_file(path(), text); }
    json view(bool on_top, json shortcut, json error) {
        return json{
            {"alwaysOnTop", on_top}, {"alwaysOnTopApplies", true}, {"shortcut", shortcut}, {"shortcutError", error}};
    }
    // The state a change must leave alone when it fails.
    struct Snapshot {
        bool exists;
        std::string file;
        std::vector<std::string> shortcuts;
        std::optional<std::string> active;
        bool on_top;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() {
        return {std::filesystem::exists(path()), std::filesystem::exists(path()) ? file() : "", t.platform.shortcuts,
                t.state.active_shortcut.get(), t.platform.windows.at("popover").always_on_top};
    }
    fake::TestApp t;
};

TEST(PrefsFromText, Table) {
    struct Case {
        const char* text;
        std::optional<popover::PopoverPrefs> prefs;
        const char* error;
    };
    const Case cases[] = {
        {"", std::nullopt, "Timer settings aren't valid JSON."},
        {"{", std::nullopt, "Timer settings aren't valid JSON."},
        {"[]", std::nullopt, "Timer settings aren't an object."},
        {"null", std::nullopt, "Timer settings aren't an object."},
        {"5", std::nullopt, "Timer settings aren't an object."},
        {"\"T\"", std::nullopt, "Timer settings aren't an object."},
        {"{}", popover::PopoverPrefs{}, ""},
        {R"({"alwaysOnTop":null})", std::nullopt, "alwaysOnTop has to be true or false."},
        {R"({"alwaysOnTop":1})", std::nullopt, "alwaysOnTop has to be true or false."},
        {R"({"alwaysOnTop":"true"})", std::nullopt, "alwaysOnTop has to be true or false."},
        {R"({"shortcut":5})", std::nullopt, "shortcut has to be text or null."},
        {R"({"shortcut":{}})", std::nullopt, "shortcut has to be text or null."},
        {R"({"shortcut":"T"})", std::nullopt,
         "A shortcut needs Ctrl, Alt, Shift, or the Windows key, so it does not steal ordinary typing."},
        // alwaysOnTop is examined first.
        {R"({"shortcut":5,"alwaysOnTop":null})", std::nullopt, "alwaysOnTop has to be true or false."},
        {R"({"shortcut":null,"alwaysOnTop":true})", popover::PopoverPrefs{std::nullopt, true}, ""},
        {R"({"shortcut":"   "})", popover::PopoverPrefs{}, ""},
        {R"({"alwaysOnTop":true,"shortcut":"ctrl + shift + t","theme":[1,2]})",
         popover::PopoverPrefs{"CTRL+SHIFT+T", true}, ""},
    };
    for (const auto& c : cases) {
        const auto prefs = popover::prefs_from_text(c.text);
        if (c.prefs) {
            ASSERT_TRUE(prefs) << c.text << ": " << prefs.error();
            EXPECT_EQ(*prefs, *c.prefs) << c.text;
        } else {
            ASSERT_FALSE(prefs) << c.text;
            EXPECT_EQ(prefs.error(), c.error) << c.text;
        }
    }
}

TEST(PrefsFromText, HostileTextsFailCleanly) {
    const std::string deep_array(200000, '[');
    const std::string deep_object = [] {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += "{\"a\":";
        return text;
    }();
    for (const std::string& text :
         {deep_array, deep_array + std::string(200000, ']'), deep_object, std::string(R"({"alwaysOnTop":1e999999})"),
          std::string("{\"shortcut\":\"\\u0000\"}")})
        EXPECT_FALSE(popover::prefs_from_text(text));
}

TEST(PrefsFile, WrittenCompactInKeyOrder) {
    EXPECT_EQ(popover::prefs_file_text({}), R"({"alwaysOnTop":false,"shortcut":null})");
    EXPECT_EQ(popover::prefs_file_text({"CTRL+SHIFT+T", true}), R"({"alwaysOnTop":true,"shortcut":"CTRL+SHIFT+T"})");
}

TEST_F(Prefs, NoFileAnswersTheDefaultsAndCreatesNoFile) {
    const auto answer = popover::popover_prefs_command(t.app);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, view(false, nullptr, nullptr));
    EXPECT_EQ(answer->dump(),
              R"({"alwaysOnTop":false,"alwaysOnTopApplies":true,"shortcut":null,"shortcutError":null})");
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(Prefs, BadFileFailsIsLoggedAndStaysAsItIs) {
    write(R"({"alwaysOnTop":null})");
    const auto answer = popover::popover_prefs_command(t.app);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "alwaysOnTop has to be true or false.");
    EXPECT_EQ(t.log_messages(),
              std::vector<std::string>{"popover: prefs rejected (alwaysOnTop has to be true or false.)"});

    const auto changed = popover::set_popover_prefs(t.app, true, std::nullopt, false);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), "alwaysOnTop has to be true or false.");
    EXPECT_EQ(file(), R"({"alwaysOnTop":null})");
    EXPECT_FALSE(t.platform.windows.at("popover").always_on_top);
}

TEST_F(Prefs, UnreadableFileAndNoDirectory) {
    write(std::string("{\"shortcut\":\"\xff\"}"));
    auto answer = popover::popover_prefs_command(t.app);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Couldn't read timer settings.");
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"popover: could not read prefs (not valid UTF-8)"});

    t.platform.fail("config_dir");
    answer = popover::popover_prefs_command(t.app);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Kestrune couldn't find a place to read timer settings.");
}

TEST_F(Prefs, SettingOnTopAndShortcutSavesRegistersAndApplies) {
    const auto answer = popover::set_popover_prefs(t.app, true, " ctrl+shift+t ", true);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, view(true, "CTRL+SHIFT+T", nullptr));
    EXPECT_EQ(file(), R"({"alwaysOnTop":true,"shortcut":"CTRL+SHIFT+T"})");
    EXPECT_EQ(t.platform.shortcuts, std::vector<std::string>{"CTRL+SHIFT+T"});
    EXPECT_TRUE(t.platform.windows.at("popover").always_on_top);

    // A blank shortcut turns it off and stores null; alwaysOnTop not given stays.
    const auto off = popover::set_popover_prefs(t.app, std::nullopt, "  ", true);
    ASSERT_TRUE(off);
    EXPECT_EQ(*off, view(true, nullptr, nullptr));
    EXPECT_EQ(file(), R"({"alwaysOnTop":true,"shortcut":null})");
    EXPECT_TRUE(t.platform.shortcuts.empty());
}

TEST_F(Prefs, NothingChangedWritesNothing) {
    const auto answer = popover::set_popover_prefs(t.app, false, std::nullopt, false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, view(false, nullptr, nullptr));
    EXPECT_FALSE(std::filesystem::exists(path()));
    EXPECT_EQ(t.platform.count("set_always_on_top popover"), 0u);
}

TEST_F(Prefs, FailedStepsLeaveEverythingAsItWas) {
    ASSERT_TRUE(popover::set_popover_prefs(t.app, false, "Ctrl+T", true));
    const Snapshot before = snapshot();

    // A grammar failure changes nothing.
    auto answer = popover::set_popover_prefs(t.app, true, "Ctrl+/", true);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "\"/\" isn't a key Kestrune can use in a shortcut.");
    EXPECT_EQ(snapshot(), before);

    // The combination is taken: the old one stays registered.
    t.platform.fail("register_shortcut ALT+T", "BadAccess");
    answer = popover::set_popover_prefs(t.app, true, "Alt+T", true);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Couldn't register ALT+T (BadAccess). It may be in use by another app.");
    EXPECT_EQ(snapshot(), before);

    // Turning it off fails.
    t.platform.fail("unregister_shortcut CTRL+T", "stuck");
    answer = popover::set_popover_prefs(t.app, std::nullopt, std::nullopt, true);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Couldn't turn the shortcut off (stuck).");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Prefs, SaveFailureTakesTheNewShortcutBackAndRegistersTheOldOne) {
    ASSERT_TRUE(popover::set_popover_prefs(t.app, false, "Ctrl+T", true));
    const Snapshot before = snapshot();
    // The file cannot be replaced: a directory stands where the temporary file goes.
    std::filesystem::create_directories(app::temporary_settings_path(path()));
    t.platform.calls.clear();

    const auto answer = popover::set_popover_prefs(t.app, true, "Alt+T", true);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Couldn't save timer settings.");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(t.platform.calls, (std::vector<std::string>{"register_shortcut ALT+T", "unregister_shortcut CTRL+T",
                                                          "register_shortcut CTRL+T", "unregister_shortcut ALT+T"}));
    const auto log = t.log_messages();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().starts_with("popover: prefs write failed (")) << log.back();
}

TEST_F(Prefs, OnTopFailureWritesTheOldValuesBackAndRestoresTheShortcut) {
    ASSERT_TRUE(popover::set_popover_prefs(t.app, false, "Ctrl+T", true));
    const Snapshot before = snapshot();
    t.platform.fail("set_always_on_top popover", "no window manager");

    const auto answer = popover::set_popover_prefs(t.app, true, "Alt+T", true);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Couldn't change whether the timer stays on top (no window manager).");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(t.log_messages().back(), "popover: set_always_on_top failed (no window manager)");
}

TEST_F(Prefs, OnTopFailureWithTheWriteBackFailingKeepsTheNewValues) {
    ASSERT_TRUE(popover::set_popover_prefs(t.app, false, "Ctrl+T", true));
    t.platform.fail("set_always_on_top popover", "no window manager");
    // The save before set_always_on_top goes through; the write-back after it
    // cannot replace the file (a directory stands where its temporary goes).
    const std::filesystem::path temporary = app::temporary_settings_path(path());
    t.platform.on_call = [&](const std::string& call) {
        if (call == "set_always_on_top popover") std::filesystem::create_directories(temporary);
    };

    const auto answer = popover::set_popover_prefs(t.app, true, "Alt+T", true);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Couldn't change whether the timer stays on top (no window manager).");
    EXPECT_EQ(file(), R"({"alwaysOnTop":true,"shortcut":"ALT+T"})");
    EXPECT_EQ(t.platform.shortcuts, std::vector<std::string>{"ALT+T"});
    EXPECT_EQ(t.state.active_shortcut.get(), "ALT+T");
    EXPECT_EQ(t.log_messages().back(),
              "popover: on-top change failed and the previous setting could not be written back");
}

TEST_F(Prefs, ShortcutErrorRule) {
    write(R"({"shortcut":"CTRL+T"})");
    // Stored but never registered.
    EXPECT_EQ(*popover::popover_prefs_command(t.app), view(false, "CTRL+T", "The shortcut is saved but not active."));

    // Failed at start: the registration message.
    t.platform.fail("register_shortcut CTRL+T", "BadAccess");
    popover::restore_popover_prefs(t.app);
    EXPECT_EQ(*popover::popover_prefs_command(t.app),
              view(false, "CTRL+T", "Couldn't register CTRL+T (BadAccess). It may be in use by another app."));

    // Registered: no error.
    t.platform.succeed("register_shortcut CTRL+T");
    ASSERT_TRUE(popover::set_popover_prefs(t.app, std::nullopt, "ctrl+t", true));
    EXPECT_EQ(*popover::popover_prefs_command(t.app), view(false, "CTRL+T", nullptr));
}

TEST_F(Prefs, RestoreAppliesOnTopAndTheShortcut) {
    write(R"({"alwaysOnTop":true,"shortcut":"Ctrl+Shift+T"})");
    popover::restore_popover_prefs(t.app);
    EXPECT_TRUE(t.platform.windows.at("popover").always_on_top);
    EXPECT_EQ(t.platform.shortcuts, std::vector<std::string>{"CTRL+SHIFT+T"});
    EXPECT_EQ(file(), R"({"alwaysOnTop":true,"shortcut":"Ctrl+Shift+T"})");  // read, never rewritten
}

TEST_F(Prefs, RestoreOfABadFileAppliesNothing) {
    write(R"({"shortcut":"T"})");
    popover::restore_popover_prefs(t.app);
    EXPECT_TRUE(t.platform.shortcuts.empty());
    EXPECT_EQ(t.platform.count("set_always_on_top popover"), 0u);
    EXPECT_EQ(t.log_messages().back(),
              "popover: prefs not applied (A shortcut needs Ctrl, Alt, Shift, or the Windows key, so it does not "
              "steal ordinary typing.)");
    EXPECT_EQ(file(), R"({"shortcut":"T"})");
}

TEST_F(Prefs, RestoreWithoutTheTimerWindowStillRegistersTheShortcut) {
    t.platform.windows.erase("popover");
    write(R"({"alwaysOnTop":true,"shortcut":"Alt+F07"})");
    popover::restore_popover_prefs(t.app);
    EXPECT_EQ(t.log_messages().back(), "popover: The timer window isn't available.");
    EXPECT_EQ(t.platform.shortcuts, std::vector<std::string>{"ALT+F07"});
}

}  // namespace
}  // namespace kestrune
