#include <gtest/gtest.h>

#include "app/autostart.hpp"
#include "fake/test_app.hpp"

namespace kestrune {
namespace {

using fake::TestApp;

TEST(Autostart, FirstRunEnablesAndWritesTheMarker) {
    TestApp t;
    app::register_launch_at_login_once(t.app);
    EXPECT_EQ(t.platform.count("enable_autostart"), 1u);
    EXPECT_EQ(fake::read_file(t.config_dir() / ".autostart-registered"), "1");
}

TEST(Autostart, MarkerPresentMeansNoCall) {
    TestApp t;
    fake::write_file(t.config_dir() / ".autostart-registered", "anything");
    app::register_launch_at_login_once(t.app);
    EXPECT_EQ(t.platform.count("enable_autostart"), 0u);
}

TEST(Autostart, ADirectoryNamedLikeTheMarkerCounts) {
    TestApp t;
    std::filesystem::create_directories(t.config_dir() / ".autostart-registered");
    app::register_launch_at_login_once(t.app);
    EXPECT_EQ(t.platform.count("enable_autostart"), 0u);
}

TEST(Autostart, FailedEnableStillWritesTheMarker) {
    TestApp t;
    t.platform.fail("enable_autostart");
    app::register_launch_at_login_once(t.app);
    EXPECT_TRUE(std::filesystem::exists(t.config_dir() / ".autostart-registered"));
    app::register_launch_at_login_once(t.app);
    EXPECT_EQ(t.platform.count("enable_autostart"), 1u);
}

TEST(Autostart, NoConfigDirectoryDoesNothing) {
    TestApp t;
    t.platform.fail("config_dir");
    app::register_launch_at_login_once(t.app);
    EXPECT_EQ(t.platform.count("enable_autostart"), 0u);
}

TEST(Autostart, OnlyTheExactArgumentCounts) {
    EXPECT_TRUE(app::started_at_login({"kestrune", "--autostart"}));
    EXPECT_TRUE(app::started_at_login({"kestrune", "x", "--autostart", "--autostart"}));
    EXPECT_FALSE(app::started_at_login({"kestrune", "--AUTOSTART"}));
    EXPECT_FALSE(app::started_at_login({"kestrune", "--autostart=1"}));
    EXPECT_FALSE(app::started_at_login({"kestrune"}));
}

}  // namespace
}  // namespace kestrune
