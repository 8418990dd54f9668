#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/window_state.hpp"

namespace fs = std::filesystem;
using kestrune::app::WindowGeometry;
using kestrune::app::WindowStates;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("kestrune-window-state-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const std::string& name, const std::string& content) const {
        fs::create_directories(path);
        std::ofstream(path / name, std::ios::binary) << content;
    }
};

}  // namespace

TEST(WindowState, ParsesEveryWellFormedEntry) {
    const auto states =
        kestrune::app::parse_window_states(R"({"main":{"x":-20,"y":40,"width":1280,"height":800,"maximized":true},)"
                                           R"("popover":{"x":10,"y":20,"width":440,"height":840}})");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states.at("main"), (WindowGeometry{-20, 40, 1280, 800, true}));
    EXPECT_EQ(states.at("popover"), (WindowGeometry{10, 20, 440, 840, false}));
}

TEST(WindowState, ReadsLeniently) {
    struct Case {
        const char* text;
        std::size_t entries;
    };
    const Case cases[] = {
        {"", 0},
        {"not json", 0},
        {"[1,2]", 0},
        {R"({"main":{"x":1,"y":2,"width":3)", 0},                                 // truncated
        {R"({"main":"x"})", 0},                                                   // entry not an object
        {R"({"main":{"x":"1","y":2,"width":3,"height":4}})", 0},                  // string coordinate
        {R"({"main":{"x":1.5,"y":2,"width":3,"height":4}})", 0},                  // not an integer
        {R"({"main":{"x":1,"y":2,"width":-3,"height":4}})", 0},                   // negative size
        {R"({"main":{"x":1,"y":2,"width":3,"height":4294967296}})", 0},           // out of range
        {R"({"main":{"x":2147483648,"y":2,"width":3,"height":4}})", 0},           // out of range
        {R"({"main":{"y":2,"width":3,"height":4}})", 0},                          // missing key
        {R"({"main":{"x":1,"y":2,"width":3,"height":4,"maximized":"yes"}})", 1},  // odd flag: not maximized
        {R"({"a":{"x":1,"y":2,"width":3,"height":4},"b":5})", 1},                 // bad entry skipped
    };
    for (const auto& c : cases) {
        const auto states = kestrune::app::parse_window_states(c.text);
        EXPECT_EQ(states.size(), c.entries) << c.text;
        for (const auto& [label, g] : states) EXPECT_FALSE(g.maximized) << c.text;
    }
}

TEST(WindowState, SerialisesCompactlyInKeyOrder) {
    WindowStates states;
    states["main"] = {-5, 7, 900, 720, false};
    states["popover"] = {0, 0, 440, 840, true};
    const std::string text = kestrune::app::serialize_window_states(states);
    EXPECT_EQ(text, R"({"main":{"x":-5,"y":7,"width":900,"height":720,"maximized":false},)"
                    R"("popover":{"x":0,"y":0,"width":440,"height":840,"maximized":true}})");
    EXPECT_EQ(kestrune::app::parse_window_states(text), states);
    EXPECT_EQ(kestrune::app::serialize_window_states({}), "{}");
}

TEST(WindowState, MergeKeepsOtherWindowsAndReplacesTheFileWhole) {
    TempDir dir;
    dir.write(".window-state.json", R"({"popover":{"x":1,"y":2,"width":440,"height":840,"maximized":false},)"
                                    R"("main":{"x":0,"y":0,"width":10,"height":10,"maximized":true}})");
    ASSERT_TRUE(kestrune::app::merge_window_states(dir.path, {{"main", {100, 50, 1280, 800, false}}}));
    EXPECT_EQ(dir.read(".window-state.json"), R"({"main":{"x":100,"y":50,"width":1280,"height":800,"maximized":false},)"
                                              R"("popover":{"x":1,"y":2,"width":440,"height":840,"maximized":false}})");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 1u);  // no temporary left behind
}

TEST(WindowState, MergeCreatesTheDirectoryAndOverwritesAMalformedFile) {
    TempDir dir;
    ASSERT_TRUE(kestrune::app::merge_window_states(dir.path / "nested", {{"main", {1, 2, 3, 4, true}}}));
    EXPECT_EQ(kestrune::app::read_window_states(dir.path / "nested").at("main"), (WindowGeometry{1, 2, 3, 4, true}));

    dir.write(".window-state.json", "{garbage");
    EXPECT_TRUE(kestrune::app::read_window_states(dir.path).empty());
    ASSERT_TRUE(kestrune::app::merge_window_states(dir.path, {{"main", {1, 2, 3, 4, false}}}));
    EXPECT_EQ(kestrune::app::read_window_states(dir.path).size(), 1u);
}

TEST(WindowState, MissingFileMeansNoState) {
    TempDir dir;
    EXPECT_TRUE(kestrune::app::read_window_states(dir.path).empty());
}

TEST(WindowState, UnwritableDirectoryIsAnError) {
    TempDir dir;
    dir.write("blocker", "a file where the directory should be");
    EXPECT_FALSE(kestrune::app::merge_window_states(dir.path / "blocker", {{"main", {1, 2, 3, 4, false}}}));
}
