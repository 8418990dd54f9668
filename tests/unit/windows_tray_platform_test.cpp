// The Windows shell's tray operations on the main thread: items and menus
// made and found by id, what is not there refused with a text, PNGs decoded
// with COM started on the main thread.
#include <gtest/gtest.h>

#include "tray/icons.hpp"
#include "windows/main_thread.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {
namespace {

class WindowsTrayPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = ::DefWindowProcW;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"KestruneTrayPlatformTest";
        (void)::RegisterClassExW(&window_class);
        window_.reset(::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        window_class.hInstance, nullptr));
        ASSERT_TRUE(window_);
        mark_main_thread(window_.get());  // every call below runs inline, on this thread
    }

    UniqueWindow window_;
    WinPlatform platform_{{"kestrune.exe"}};
};

// (Icons need the hidden tray window, a top-level window, which wine makes
// only with a display: the end-to-end tests under wine check them.)
TEST_F(WindowsTrayPlatform, MakesItemsAndMenusByIdAndRefusesWhatIsNotThere) {
    ASSERT_TRUE(platform_.create_menu_item("open", "Open Kestrune", true));
    ASSERT_TRUE(platform_.create_menu_item("quit", "Quit Kestrune", true));
    EXPECT_FALSE(platform_.create_menu("tray", {platform::MenuEntry::item("open"), platform::MenuEntry::item("nope")}));
    EXPECT_TRUE(platform_.create_menu("tray", {platform::MenuEntry::item("open"), platform::MenuEntry::separator(),
                                               platform::MenuEntry::item("quit")}));
    EXPECT_TRUE(platform_.set_menu_item_text("open", "Open Kestrune & more"));
    EXPECT_FALSE(platform_.set_menu_item_text("nope", "x"));
    EXPECT_FALSE(platform_.has_tray_icon("kestrune-tray"));
    EXPECT_FALSE(platform_.set_tray_title("kestrune-tray", "--:--"));
    EXPECT_FALSE(platform_.set_tray_icon("kestrune-tray", platform::RgbaImage{1, 1, {1, 2, 3, 4}}, ""));
    EXPECT_FALSE(platform_.is_tray_icon_shown("kestrune-tray"));
    // No icon in the notification area: a notification has nothing to come from.
    const auto notified = platform_.show_notification({"no-timer", "No timer is running", "Start one.", {}});
    ASSERT_FALSE(notified);
    EXPECT_EQ(notified.error(), "no icon in the notification area to show it from");
}

TEST_F(WindowsTrayPlatform, DecodesThePngsOnTheMainThread) {
    const auto idle = platform_.decode_png(tray::idle_icon_png());
    ASSERT_TRUE(idle) << idle.error();
    EXPECT_EQ(idle->width, 44U);
    EXPECT_EQ(idle->height, 44U);
    for (const auto& frame : tray::animation_frame_pngs()) EXPECT_TRUE(platform_.decode_png(frame));
    EXPECT_FALSE(platform_.decode_png({1, 2, 3}));
}

}  // namespace
}  // namespace kestrune::windows
