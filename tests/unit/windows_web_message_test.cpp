// The page's calls through chrome.webview.postMessage: the call's number and
// channel in front, the core's page message after them, only from the
// committed document, capped in size; and the answers posted back.
#include <gtest/gtest.h>

#include <string>

#include "support/utf16_windows.hpp"
#include "windows/web_message.hpp"

namespace kestrune::windows {
namespace {

constexpr const char* page = "https://app.example/timers?x=1";

std::expected<WebCall, WebCallRefusal> read(const std::string& text, const std::string& source = page,
                                            const std::string& document = page, std::size_t limit = 1024) {
    return read_web_call(support::utf8_to_wide(text), source, document, limit);
}

TEST(WindowsWebMessage, ReadsTheCallOfTheCommittedDocument) {
    const auto call = read(R"(17 kestrune {"command":"desktop_show_popover","args":{"a":"é"}})");
    ASSERT_TRUE(call) << call.error().text;
    EXPECT_EQ(call->id, 17U);
    EXPECT_EQ(call->channel, WebChannel::Command);
    EXPECT_EQ(call->message.name, "desktop_show_popover");
    EXPECT_EQ(call->message.args, nlohmann::json({{"a", "é"}}));

    const auto api = read(R"(3 kestruneShell {"command":"window.title"})", std::string(page) + "#later");
    ASSERT_TRUE(api) << api.error().text;
    EXPECT_EQ(api->channel, WebChannel::PageApi);
    EXPECT_EQ(api->message.args, nlohmann::json::object());
}

TEST(WindowsWebMessage, RefusesWhatIsNotACallOfTheShownPage) {
    const std::string good = R"({"command":"desktop_update_status"})";
    struct Case {
        const char* what;
        std::string text, source, document;
        std::optional<std::uint64_t> id;
        std::string error;
    };
    const Case cases[] = {
        {"no header", good, page, page, std::nullopt, "The message to Kestrune is malformed."},
        {"number not decimal", "0x1 kestrune " + good, page, page, std::nullopt,
         "The message to Kestrune is malformed."},
        {"number too large", "99999999999999999999999 kestrune " + good, page, page, std::nullopt,
         "The message to Kestrune is malformed."},
        {"unknown channel", "4 other " + good, page, page, 4, "The message to Kestrune is malformed."},
        {"a sub-frame's document", "5 kestrune " + good, "https://ads.example/frame", page, 5,
         "Only the page shown in the window may call Kestrune."},
        {"a document not yet committed", "6 kestrune " + good, "https://app.example/next", page, 6,
         "Only the page shown in the window may call Kestrune."},
        {"no committed document", "7 kestrune " + good, page, "", 7,
         "Only the page shown in the window may call Kestrune."},
        {"not JSON", "8 kestrune {", page, page, 8, "The message to Kestrune is malformed."},
        {"arguments not an object", R"(9 kestrune {"command":"x","args":[1]})", page, page, 9,
         "The arguments for x must be a JSON object."},
        {"too large", "10 kestrune " + std::string(1025, ' '), page, page, 10, "The message to Kestrune is too large."},
        // 400 characters of three UTF-8 bytes each: 1200 bytes over a 1024-byte cap.
        {"too large in UTF-8",
         "11 kestrune {\"command\":\"" +
             [] {
                 std::string s;
                 for (int i = 0; i < 400; ++i) s += "€";
                 return s;
             }() +
             "\"}",
         page, page, 11, "The message to Kestrune is too large."},
    };
    for (const auto& c : cases) {
        const auto call = read(c.text, c.source, c.document);
        ASSERT_FALSE(call) << c.what;
        EXPECT_EQ(call.error().id, c.id) << c.what;
        EXPECT_EQ(call.error().text, c.error) << c.what;
    }
    // Just under the cap is read.
    EXPECT_TRUE(read("12 kestrune {\"command\":\"" + std::string(1000, 'a') + "\"}"));
}

TEST(WindowsWebMessage, AnswersNameTheCallAndKeepTheValuesOrder) {
    platform::CommandAnswer value;
    value["zeta"] = 1;
    value["alpha"] = "two";
    EXPECT_EQ(web_answer_text(3, value), R"({"id":3,"ok":true,"value":{"zeta":1,"alpha":"two"}})");
    EXPECT_EQ(web_answer_text(4, platform::CommandAnswer(nullptr)), R"({"id":4,"ok":true,"value":null})");
    EXPECT_EQ(web_answer_text(5, std::unexpected(std::string("The timer can only be \"opened\"."))),
              R"({"id":5,"ok":false,"error":"The timer can only be \"opened\"."})");
}

}  // namespace
}  // namespace kestrune::windows
