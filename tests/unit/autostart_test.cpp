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
    // The content differs from the "1" that a registration writes: the marker's presence decides,
    // not what it holds.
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

TEST(Autostart, AMarkerThatCannotBeCheckedCountsAsAbsent) {
    // The check fails (a loop of symbolic links on the way to the marker; on
    // Windows, where making links takes a privilege, a folder name the system
    // refuses): the marker is not known to exist, so the registration is made again.
    TestApp t;
#if defined(_WIN32)
    const auto loop = t.temp.path() / "no<such>name?";
#else
    const auto loop = t.temp.path() / "loop";
    std::filesystem::create_symlink(loop, loop);
#endif
    t.platform.config_directory = loop / "app.kestrune.desktop";
    std::error_code error;
    (void)std::filesystem::symlink_status(*t.platform.config_directory / ".autostart-registered", error);
    ASSERT_TRUE(error) << "the check was meant to fail";
    app::register_launch_at_login_once(t.app);
    EXPECT_EQ(t.platform.count("enable_autostart"), 1u);
    app::register_launch_at_login_once(t.app);
    EXPECT_EQ(t.platform.count("enable_autostart"), 2u);  // the marker could not be written: tried again
}

// The marker records the attempt, not its success: the count is still 1 after the second call, so
// a failed registration is not repeated at the next start.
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
    // Here the directory itself is unknown, unlike the symbolic link loop above, where it is known
    // but unusable and the call is still made.
    t.platform.fail("config_dir");
    app::register_launch_at_login_once(t.app);
    EXPECT_EQ(t.platform.count("enable_autostart"), 0u);
}

// The argument may stand at a later position and may be repeated, but it has to match in full and
// in case.
TEST(Autostart, OnlyTheExactArgumentCounts) {
    EXPECT_TRUE(app::started_at_login({"kestrune", "--autostart"}));
    EXPECT_TRUE(app::started_at_login({"kestrune", "x", "--autostart", "--autostart"}));
    EXPECT_FALSE(app::started_at_login({"kestrune", "--AUTOSTART"}));
    EXPECT_FALSE(app::started_at_login({"kestrune", "--autostart=1"}));
    EXPECT_FALSE(app::started_at_login({"kestrune"}));
}

}  // namespace
}  // namespace kestrune
