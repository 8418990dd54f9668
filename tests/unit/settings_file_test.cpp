#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/settings_file.hpp"
#include "fake/test_app.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using fake::read_file;
using fake::TestApp;
using fake::write_file;

constexpr const char* page_sentence = "The timer window's settings could not be read.";

// Everything in the folder but the settings file and the log: no temporary is ever left behind.
std::vector<std::string> strays(const fs::path& dir, const fs::path& file) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        if (const auto name = entry.path().filename(); name != file.filename() && name != "desktop.log")
            found.push_back(name.string());
    return found;
}

TEST(SettingsFile, WhatIsReadAndWhatIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::optional<std::string> text;  // read as this
        std::string why;                  // else refused for this reason ("" for a missing file)
    };
    const std::string largest(app::settings_text_limit, ' ');
    const Case cases[] = {
        {"a settings file", [](const fs::path& p) { write_file(p, R"({"alwaysOnTop":true})"); },
         R"({"alwaysOnTop":true})", ""},
        {"an empty file", [](const fs::path& p) { write_file(p, ""); }, "", ""},
        {"a broken file, read as it is for its loader to judge",
         [](const fs::path& p) { write_file(p, R"({"alwaysOnTop":tr)"); }, R"({"alwaysOnTop":tr)", ""},
        {"text that is not UTF-8", [](const fs::path& p) { write_file(p, "{\"shortcut\":\"\xff\xfe\"}"); },
         std::nullopt, "not valid UTF-8"},
        {"the largest file taken", [&largest](const fs::path& p) { write_file(p, largest); }, largest, ""},
        {"an oversized file", [&largest](const fs::path& p) { write_file(p, largest + " "); }, std::nullopt,
         "larger than 1048576 bytes"},
        {"a folder in its place", [](const fs::path& p) { fs::create_directories(p / "inside"); }, std::nullopt,
         "it is a directory"},
        {"no file", [](const fs::path&) {}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        TestApp t;
        fs::create_directories(t.config_dir());
        const fs::path file = t.config_dir() / "popover-prefs.json";
        c.make(file);

        const auto read = app::read_settings_text(file);
        const auto prefs = app::read_prefs_text(t.app, file, "popover", page_sentence);
        if (c.text) {
            ASSERT_TRUE(read) << c.name << ": " << read.error().error;
            EXPECT_EQ(*read, *c.text) << c.name;
            ASSERT_TRUE(prefs) << c.name;
            EXPECT_EQ(*prefs, c.text) << c.name;
            EXPECT_TRUE(t.log_messages().empty()) << c.name;
        } else if (c.why.empty()) {
            // Missing: the defaults apply, with nothing to say about it.
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(read.error().problem, app::ReadProblem::Missing) << c.name;
            ASSERT_TRUE(prefs) << c.name;
            EXPECT_EQ(*prefs, std::nullopt) << c.name;
            EXPECT_TRUE(t.log_messages().empty()) << c.name;
        } else {
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(read.error().problem, app::ReadProblem::Failed) << c.name;
            EXPECT_EQ(read.error().error, c.why) << c.name;
            ASSERT_FALSE(prefs) << c.name;
            EXPECT_EQ(prefs.error(), page_sentence) << c.name;
            EXPECT_EQ(t.log_messages(), std::vector<std::string>{"popover: could not read prefs (" + c.why + ")"})
                << c.name;
        }
    }
}

TEST(SettingsFile, AWriteReplacesTheWholeFileOrLeavesTheOldOneWhole) {
    const std::string old_text = R"({"alwaysOnTop":false,"shortcut":"CTRL+SHIFT+T"})";
    const std::string new_text = R"({"alwaysOnTop":true,"shortcut":null})";
    struct Case {
        const char* name;
        // Puts what is in the way in place; false where this system cannot.
        std::function<bool(const fs::path& file)> obstruct;
        bool written;
    };
    const Case cases[] = {
        {"a file to replace", [](const fs::path&) { return true; }, true},
        {"no file yet",
         [](const fs::path& file) {
             fs::remove(file);
             return true;
         },
         true},
        {"a folder in its place",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directories(file / "inside");
             return true;
         },
         false},
        {"a disk that fills up half-way through the write",
         [](const fs::path& file) {
#if defined(_WIN32)
             (void)file;
             return false;
#else
             // The temporary the write goes to is a device that takes no byte.
             fs::create_symlink("/dev/full", app::temporary_settings_path(file));
             return true;
#endif
         },
         false},
        {"a temporary that cannot be made",
         [](const fs::path& file) {
             fs::create_directories(app::temporary_settings_path(file) / "inside");
             return true;
         },
         false},
    };
    for (const auto& c : cases) {
        TestApp t;
        fs::create_directories(t.config_dir());
        const fs::path file = t.config_dir() / "popover-prefs.json";
        write_file(file, old_text);
        if (!c.obstruct(file)) continue;
        const bool folder = fs::is_directory(file);
        const bool stays_blocked = fs::is_directory(app::temporary_settings_path(file));

        const auto written = app::write_prefs_text(t.app, file, new_text, "popover", "The settings were not saved.");
        if (c.written) {
            ASSERT_TRUE(written) << c.name << ": " << written.error();
            EXPECT_EQ(read_file(file), new_text) << c.name;
            EXPECT_TRUE(t.log_messages().empty()) << c.name;
            EXPECT_TRUE(strays(t.config_dir(), file).empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error(), "The settings were not saved.") << c.name;
        if (folder) {
            EXPECT_TRUE(fs::is_directory(file / "inside")) << c.name;
        } else {
            ASSERT_FALSE(fs::is_symlink(file)) << c.name << ": the failed temporary took the file's place";
            EXPECT_EQ(read_file(file), old_text) << c.name << ": the old file is not whole";
        }
        const auto lines = t.log_messages();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_TRUE(lines[0].starts_with("popover: prefs write failed (cannot ")) << c.name << ": " << lines[0];
        // What the write made is gone; only an obstacle of the test's own stays.
        const auto left = strays(t.config_dir(), file);
        EXPECT_EQ(left.size(), stays_blocked ? 1u : 0u) << c.name;
    }
}

}  // namespace
}  // namespace kestrune
