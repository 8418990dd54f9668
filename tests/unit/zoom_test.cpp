#include <gtest/gtest.h>

#include "bridge/zoom.hpp"
#include "fake/test_app.hpp"

namespace kestrune {
namespace {

class Zoom : public testing::Test {
protected:
    void SetUp() override { t.platform.add_window("main", "http://localhost:3000/"); }
    std::string file() { return fake::read_file(t.config_dir() / "zoom.json"); }
    fake::TestApp t;
};

TEST_F(Zoom, NoFileIsOneAndZoomInWritesOnePointOne) {
    EXPECT_EQ(bridge::read_zoom_factor(t.app), 1.0);
    bridge::on_app_menu_event(t.app, "zoom-in");
    EXPECT_EQ(file(), R"({"factor":1.1})");
    EXPECT_EQ(t.platform.windows.at("main").zoom, 1.1);
}

TEST_F(Zoom, TenStepsUpEndAtTwoAndStay) {
    for (int i = 0; i < 2; ++i) bridge::on_app_menu_event(t.app, "zoom-in");
    EXPECT_EQ(file(), R"({"factor":1.2000000000000002})");
    for (int i = 0; i < 8; ++i) bridge::on_app_menu_event(t.app, "zoom-in");
    EXPECT_EQ(file(), R"({"factor":2})");
    bridge::on_app_menu_event(t.app, "zoom-in");
    EXPECT_EQ(file(), R"({"factor":2})");
    EXPECT_EQ(t.platform.windows.at("main").zoom, 2.0);
}

TEST_F(Zoom, StepsDownKeepTheDoublesRounding) {
    std::vector<std::string> seen;
    for (int i = 0; i < 6; ++i) {
        bridge::on_app_menu_event(t.app, "zoom-out");
        seen.push_back(file());
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{R"({"factor":0.9})", R"({"factor":0.8})", R"({"factor":0.7000000000000001})",
                                        R"({"factor":0.6000000000000001})", R"({"factor":0.6})", R"({"factor":0.6})"}));
}

TEST_F(Zoom, ActualSizeWritesOneAndOtherIdsDoNothing) {
    bridge::on_app_menu_event(t.app, "zoom-in");
    bridge::on_app_menu_event(t.app, "zoom-actual");
    EXPECT_EQ(file(), R"({"factor":1})");
    bridge::on_app_menu_event(t.app, "quit");
    bridge::on_app_menu_event(t.app, "Zoom-In");
    EXPECT_EQ(file(), R"({"factor":1})");
}

TEST_F(Zoom, FileContentsReadLeniently) {
    struct Case {
        const char* text;
        double factor;
    };
    for (const auto& c : {Case{R"({"factor":5})", 2.0}, Case{R"({"factor":0.1})", 0.6},
                          Case{R"({"factor":"1.5"})", 1.0}, Case{"not json", 1.0}, Case{"[1.5]", 1.0},
                          Case{R"({"factor":1.3,"x":1})", 1.3}, Case{R"({"factor":-3})", 0.6}, Case{"", 1.0}}) {
        fake::write_file(t.config_dir() / "zoom.json", c.text);
        EXPECT_EQ(bridge::read_zoom_factor(t.app), c.factor) << c.text;
    }
}

TEST_F(Zoom, UnwritableDirectoryStartsEachStepFromOne) {
    t.platform.fail("config_dir");
    bridge::on_app_menu_event(t.app, "zoom-in");
    bridge::on_app_menu_event(t.app, "zoom-in");
    EXPECT_EQ(t.platform.windows.at("main").zoom, 1.1);
}

TEST_F(Zoom, MissingMainWindowOnlySkipsApplying) {
    t.platform.windows.clear();
    bridge::on_app_menu_event(t.app, "zoom-in");
    EXPECT_EQ(file(), R"({"factor":1.1})");
}

}  // namespace
}  // namespace kestrune
