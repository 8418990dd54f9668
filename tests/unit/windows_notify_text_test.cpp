// Texts for the notification area: cut to its fixed arrays without breaking
// a character, menu labels shown as they are, and a balloon that says what
// its click does.
#include <gtest/gtest.h>

#include "windows/notify_text.hpp"

namespace kestrune::windows {
namespace {

TEST(WindowsNotifyText, FitsTextsIntoFixedArrays) {
    EXPECT_EQ(fit_text("Kestrune", tooltip_capacity), L"Kestrune");
    EXPECT_EQ(fit_text("", tooltip_capacity), L"");
    const std::string exact(127, 'x');
    EXPECT_EQ(fit_text(exact, tooltip_capacity).size(), 127U);
    const std::wstring cut = fit_text(std::string(200, 'x'), tooltip_capacity);
    EXPECT_EQ(cut.size(), 127U);
    EXPECT_EQ(cut.back(), L'\u2026');
    // "😀" is two UTF-16 units: a cut never keeps only its first half.
    std::string emoji;
    for (int i = 0; i < 100; ++i) emoji += "\xF0\x9F\x98\x80";
    const std::wstring emoji_cut = fit_text(emoji, tooltip_capacity);
    ASSERT_LE(emoji_cut.size(), 127U);
    EXPECT_EQ(emoji_cut.back(), L'\u2026');
    const wchar_t before = emoji_cut[emoji_cut.size() - 2];
    EXPECT_FALSE(before >= 0xD800 && before <= 0xDBFF);
    EXPECT_EQ(fit_text("Kestrune — Acme · 1:05", tooltip_capacity), L"Kestrune \u2014 Acme \u00b7 1:05");
}

TEST(WindowsNotifyText, MenuLabelsShowAmpersands) {
    EXPECT_EQ(menu_label("Tom & Jerry"), L"Tom && Jerry");
    EXPECT_EQ(menu_label("Stop \xE2\x80\x94 0:12"), L"Stop \u2014 0:12");
}

TEST(WindowsNotifyText, ABalloonsClickIsItsFirstAction) {
    const platform::Notification reminder{"no-timer",
                                          "No timer is running",
                                          "Start one so this time counts.",
                                          {{"open-timer", "Open the timer"}, {"not-today", "Not today"}}};
    const BalloonText balloon = balloon_text(reminder);
    EXPECT_EQ(balloon.title, L"No timer is running");
    EXPECT_EQ(balloon.text, L"Start one so this time counts.\nClick to open the timer.");
    EXPECT_EQ(balloon.action_id, "open-timer");

    const BalloonText plain = balloon_text({"n", "Title", "", {}});
    EXPECT_EQ(plain.action_id, platform::notification_clicked);
    EXPECT_EQ(plain.text, L" ");  // never empty: that would take the balloon away

    const BalloonText long_body = balloon_text({"n", std::string(100, 't'), std::string(400, 'b'), {{"a", "Go"}}});
    EXPECT_EQ(long_body.title.size(), balloon_title_capacity - 1);
    EXPECT_LE(long_body.text.size(), balloon_text_capacity - 1);
    EXPECT_TRUE(long_body.text.ends_with(L"\nClick to go."));
}

}  // namespace
}  // namespace kestrune::windows
