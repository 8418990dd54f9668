// The dialog facility as the subsystems call it: the plain forms, a named
// default button, and a secondary text that can be selected.
#include <gtest/gtest.h>

#include "fake/fake_platform.hpp"

namespace kestrune::platform {
namespace {

using Record = fake::FakePlatform::DialogRecord;

TEST(Dialogs, ThePlainFormsShowOneTextAndConfirmByDefault) {
    fake::FakePlatform fake;
    Platform& platform = fake;
    ASSERT_TRUE(platform.message_dialog("Update Kestrune", "Kestrune 1.0 is the latest version.", DialogKind::Info));
    fake.dialog_answers = {true};
    const auto answer = platform.ask_dialog("Update Kestrune", "Install?", DialogKind::Warning, "Install now", "Later");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(*answer);

    ASSERT_EQ(fake.dialog_records.size(), 2u);
    const Record& message = fake.dialog_records[0];
    EXPECT_EQ(message.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(message.default_button, "OK");
    EXPECT_EQ(message.secondary, "");
    const Record& question = fake.dialog_records[1];
    EXPECT_EQ(question.kind, DialogKind::Warning);
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Install now", "Later"}));
    EXPECT_EQ(question.default_button, "Install now");
    EXPECT_EQ(question.secondary, "");
    EXPECT_FALSE(question.secondary_selectable);
}

TEST(Dialogs, AQuestionNamesItsDefaultAndItsAnswerStillMeansTheConfirmingButton) {
    fake::FakePlatform fake;
    Platform& platform = fake;
    fake.dialog_answers = {true, false};
    const QuestionButtons buttons{
        .yes_label = "Stop the timer", .no_label = "Keep the time", .default_button = DialogDefault::No};
    const DialogText text{.title = "Kestrune", .text = "You were away."};
    const auto first = platform.ask_dialog(text, buttons);
    const auto second = platform.ask_dialog(text, buttons);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(*first);
    EXPECT_FALSE(*second);
    for (const Record& shown : fake.dialog_records) {
        EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Stop the timer", "Keep the time"}));
        EXPECT_EQ(shown.default_button, "Keep the time");
    }
}

TEST(Dialogs, TheSecondaryTextIsShownAndMadeSelectableOnlyWhenAsked) {
    fake::FakePlatform fake;
    Platform& platform = fake;
    const std::string address = "http://localhost:3000/auth/browser?state=abc";
    ASSERT_TRUE(platform.message_dialog(DialogText{.title = "Kestrune",
                                                   .text = "Kestrune couldn\u2019t open your web browser to sign in "
                                                           "(no browser).",
                                                   .kind = DialogKind::Warning,
                                                   .secondary = address,
                                                   .secondary_selectable = true}));
    (void)platform.ask_dialog(DialogText{.title = "Kestrune",
                                         .text = "Kestrune couldn\u2019t stop the timer (x).",
                                         .secondary = "It may still be running."},
                              QuestionButtons{.yes_label = "Try again", .no_label = "Close"});
    ASSERT_EQ(fake.dialog_records.size(), 2u);
    EXPECT_EQ(fake.dialog_records[0].secondary, address);
    EXPECT_TRUE(fake.dialog_records[0].secondary_selectable);
    EXPECT_EQ(fake.dialog_records[0].kind, DialogKind::Warning);
    EXPECT_EQ(fake.dialog_records[1].secondary, "It may still be running.");
    EXPECT_FALSE(fake.dialog_records[1].secondary_selectable);
    EXPECT_EQ(fake.dialog_records[1].default_button, "Try again");
}

}  // namespace
}  // namespace kestrune::platform
