/*
 * Checks what is done to a window once its page has loaded: which scripts are run in it, and
 * whether the saved zoom is applied. A test adds windows to the fake platform, calls
 * bridge::on_page_load with a label and reads the scripts and zoom the platform recorded. The
 * label and the page's origin together decide the scripts, so a foreign page learns the version
 * and nothing more.
 */
#include <gtest/gtest.h>

#include "bridge/page_load.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/zoom.hpp"
#include "fake/test_app.hpp"

namespace kestrune {
namespace {

const std::string version = R"(window.__KESTRUNE_DESKTOP_VERSION = "0.4.32";)";
const std::string caps = bridge::shell_caps_script;
const std::string push = bridge::session_push_script;

// One window and the scripts it must get. The lists are compared whole, so the order counts and an
// extra script fails.
struct PageLoadCase {
    const char* label;
    const char* url;
    std::vector<std::string> scripts;
    friend void PrintTo(const PageLoadCase& c, std::ostream* os) { *os << c.label << " " << c.url; }
};

class PageLoad : public testing::TestWithParam<PageLoadCase> {};

TEST_P(PageLoad, ScriptsByLabelAndOrigin) {
    fake::TestApp t;
    t.platform.add_window(GetParam().label, GetParam().url);
    bridge::on_page_load(t.app, GetParam().label);
    EXPECT_EQ(t.platform.windows.at(GetParam().label).scripts, GetParam().scripts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageLoad,
    testing::Values(PageLoadCase{"main", "http://localhost:3000/index.html", {version, caps, push}},
                    PageLoadCase{"popover", "https://app.kestrune.com/popover", {version, caps, push}},
                    PageLoadCase{"other", "http://localhost:3000/", {version, push}},
                    PageLoadCase{"main", "http://127.0.0.2:3000/", {version}},
                    PageLoadCase{"popover", "https://accounts.example.com/", {version}},
                    PageLoadCase{"main", "about:blank", {version}}));

TEST(PageLoadSteps, ScriptTextsAreExact) {
    EXPECT_EQ(bridge::version_script("1.4.2"), R"(window.__KESTRUNE_DESKTOP_VERSION = "1.4.2";)");
    // The byte 0xff is not valid UTF-8, so the script falls back to null and remains valid
    // JavaScript.
    EXPECT_EQ(bridge::version_script("bad \xff"), "window.__KESTRUNE_DESKTOP_VERSION = null;");
    EXPECT_EQ(caps,
              "window.__kestruneShellCaps = { resize: true, print: true }; "
              "window.dispatchEvent(new Event('kestrune:shell'));");
    // The push calls our invoker with the session command and its three keys.
    EXPECT_NE(push.find("window.__kestruneInvoke('desktop_set_session', { token: t, userId: u, companyId: c })"),
              std::string::npos);
    EXPECT_NE(push.find("if (window.__kestruneSessionPush) return;"), std::string::npos);
    EXPECT_NE(push.find("setInterval(push, 5000)"), std::string::npos);
}

TEST(PageLoadSteps, SavedZoomAppliesToTheMainWindowOnlyAndNotAtOne) {
    fake::TestApp t;
    t.platform.add_window("main", "http://127.0.0.2:3000/");  // untrusted pages get the zoom too
    t.platform.add_window("popover", "http://localhost:3000/popover");
    fake::write_file(t.config_dir() / "zoom.json", R"({"factor":1.5})");
    bridge::on_page_load(t.app, "main");
    bridge::on_page_load(t.app, "popover");
    EXPECT_EQ(t.platform.windows.at("main").zoom, 1.5);
    EXPECT_EQ(t.platform.windows.at("popover").zoom, std::nullopt);

    fake::write_file(t.config_dir() / "zoom.json", R"({"factor":1})");
    // Clears the 1.5 from before; an empty value afterwards shows that the zoom wasn't set at all,
    // not that it was set to 1.
    t.platform.windows.at("main").zoom.reset();
    bridge::on_page_load(t.app, "main");
    EXPECT_EQ(t.platform.windows.at("main").zoom, std::nullopt);
}

TEST(PageLoadSteps, AFailingStepDoesNotStopTheOthers) {
    fake::TestApp t;
    t.platform.add_window("main", "http://localhost:3000/");
    fake::write_file(t.config_dir() / "zoom.json", R"({"factor":1.2})");
    t.platform.fail("set_zoom");
    // Without its URL the page can't be placed, so it is treated like a foreign one and gets just
    // the version. The zoom is still tried once, though it fails too.
    t.platform.fail("webview_url main");
    bridge::on_page_load(t.app, "main");
    EXPECT_EQ(t.platform.windows.at("main").scripts, std::vector<std::string>{version});
    EXPECT_EQ(t.platform.count("set_zoom main"), 1u);
}

}  // namespace
}  // namespace kestrune
