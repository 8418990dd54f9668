#include <gtest/gtest.h>

#include "fake/test_app.hpp"
#include "signin/complete_login.hpp"
#include "signin/deep_links.hpp"
#include "signin/plain_code.hpp"
#include "support/shell_links.hpp"

namespace kestrune {
namespace {

const std::string callback = "http://localhost:3000/auth/callback?code=";
const std::string hex129(129, 'b');

struct LinkCase {
    const char* name;
    std::string link;
    std::string log;   // the line after "deep-link received"
    const char* code;  // handed on, or nullptr
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class DeepLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(DeepLinks, CodeRule) {
    const auto& c = GetParam();
    fake::TestApp t;
    t.add_config_windows();
    signin::handle_deep_links(t.app, {c.link});
    const auto messages = t.log_messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], c.log);
    if (c.code) {
        EXPECT_EQ(t.platform.windows.at("main").url, callback + c.code);
        EXPECT_TRUE(t.platform.windows.at("main").focused);
        EXPECT_EQ(t.spawned_names(), std::vector<std::string>{"popover-reload"});
    } else {
        EXPECT_EQ(t.platform.windows.at("main").url, "http://localhost:3000/index.html");
        EXPECT_EQ(t.platform.count("focus main"), 0u);
        EXPECT_TRUE(t.spawned_names().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeepLinks,
    testing::Values(
        LinkCase{"plain", "kestrune://auth/callback?code=a1B2", "accepted code (len 4) \u2192 main", "a1B2"},
        LinkCase{"capital scheme", "KESTRUNE://auth?code=a1B2", "accepted code (len 4) \u2192 main", "a1B2"},
        LinkCase{"host and path not examined", "kestrune:x?code=ff", "accepted code (len 2) \u2192 main", "ff"},
        LinkCase{"percent escapes decoded", "kestrune://auth?code=%41%42", "accepted code (len 2) \u2192 main", "AB"},
        LinkCase{"first code counts", "kestrune://auth?code=01&code=zz", "accepted code (len 2) \u2192 main", "01"},
        LinkCase{"first code counts, rejected", "kestrune://auth?code=zz&code=01",
                 "REJECTED code (len 2, not plain hex)", nullptr},
        LinkCase{"plus is a space", "kestrune://auth?code=ab+cd", "REJECTED code (len 5, not plain hex)", nullptr},
        LinkCase{"no code", "kestrune://auth?state=1", "REJECTED code (len 0, not plain hex)", nullptr},
        LinkCase{"code without value", "kestrune://auth?code", "REJECTED code (len 0, not plain hex)", nullptr},
        LinkCase{"129 characters", "kestrune://auth?code=" + hex129, "REJECTED code (len 129, not plain hex)", nullptr},
        LinkCase{"decoded to non-hex", "kestrune://auth?code=%2F", "REJECTED code (len 1, not plain hex)", nullptr},
        LinkCase{"code in the fragment", "kestrune://auth#code=ab", "REJECTED code (len 0, not plain hex)", nullptr}),
    [](const testing::TestParamInfo<LinkCase>& info) {
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(DeepLinks, ReceivedLineListsEveryLinkWithCodesMasked) {
    fake::TestApp t;
    t.add_config_windows();
    signin::handle_deep_links(t.app, {"https://example.com/?code=1234", "KESTRUNE://auth/callback?code=c0ffee&x=1"});
    const auto messages = t.log_messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0],
              "deep-link received: https://example.com/?code=\u2026, kestrune://auth/callback?code=\u2026&x=1");
    // Only the kestrune link completes the login.
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(t.platform.windows.at("main").url, callback + "c0ffee");
    for (const auto& m : messages) EXPECT_EQ(m.find("c0ffee"), std::string::npos) << m;
}

TEST(DeepLinks, SeveralValidLinksEachCompleteInOrder) {
    fake::TestApp t;
    t.add_config_windows();
    signin::handle_deep_links(t.app, {"kestrune://a?code=01", "kestrune://b?code=zz", "kestrune://c?code=02"});
    EXPECT_EQ(t.log_messages(),
              (std::vector<std::string>{"deep-link received: kestrune://a?code=\u2026, kestrune://b?code=\u2026, "
                                        "kestrune://c?code=\u2026",
                                        "accepted code (len 2) \u2192 main", "REJECTED code (len 2, not plain hex)",
                                        "accepted code (len 2) \u2192 main"}));
    EXPECT_EQ(t.platform.count("navigate main"), 2u);
    EXPECT_EQ(t.platform.windows.at("main").url, callback + "02");
}

TEST(DeepLinkEvent, PayloadRule) {
    using signin::deep_link_payload_urls;
    using V = std::vector<std::string>;
    EXPECT_EQ(deep_link_payload_urls(R"(["kestrune://a?code=1","https://x/"])"),
              (V{"kestrune://a?code=1", "https://x/"}));
    EXPECT_EQ(deep_link_payload_urls("[]"), V{});
    for (const char* bad :
         {"", "null", "\"kestrune://a\"", "{\"url\":\"kestrune://a\"}", "[1]", R"(["kestrune://a", null])",
          R"(["not a url"])", R"(["kestrune://a", "%%"])", "[\"kestrune://a\"", "[\"\xff\"]"})
        EXPECT_EQ(deep_link_payload_urls(bad), std::nullopt) << bad;
}

TEST(DeepLinkEvent, MalformedPayloadIsDroppedSilently) {
    fake::TestApp t;
    t.add_config_windows();
    signin::on_deep_link_event(t.app, R"(["kestrune://a?code=01", "no url"])");
    EXPECT_TRUE(t.log_messages().empty());
    EXPECT_EQ(t.platform.count("navigate main"), 0u);
    signin::on_deep_link_event(t.app, R"(["kestrune://a?code=01"])");
    EXPECT_EQ(t.platform.windows.at("main").url, callback + "01");
}

TEST(RestartArguments, DropWhatBelongedToTheFirstStartOnly) {
    using V = std::vector<std::string>;
    const V schemes{"kestrune"};
    EXPECT_EQ(support::restart_arguments({"/usr/bin/kestrune", "--show-timer", "kestrune://auth?code=1", "--autostart",
                                          "kestrune:x", "kestrunex://y", "kestrune", "--verbose"},
                                         schemes),
              (V{"--show-timer", "kestrunex://y", "kestrune", "--verbose"}));
    EXPECT_EQ(support::restart_arguments({"kestrune://argv0-is-the-path"}, schemes), V{});
    EXPECT_EQ(support::restart_arguments({}, schemes), V{});
}

TEST(DeepLinkCode, OnlyKestruneLinks) {
    EXPECT_EQ(signin::deep_link_code("https://x/?code=ab"), std::nullopt);
    EXPECT_EQ(signin::deep_link_code("kestrunex://x/?code=ab"), std::nullopt);
    EXPECT_EQ(signin::deep_link_code("not a url"), std::nullopt);
    EXPECT_EQ(signin::deep_link_code("kestrune://x/?a=1&&code=ab"), "ab");
}

TEST(PlainCode, Rule) {
    EXPECT_TRUE(signin::is_plain_code("0"));
    EXPECT_TRUE(signin::is_plain_code("0123456789abcdefABCDEF"));
    EXPECT_TRUE(signin::is_plain_code(std::string(128, 'f')));
    EXPECT_FALSE(signin::is_plain_code(""));
    EXPECT_FALSE(signin::is_plain_code(std::string(129, 'f')));
    for (const char* bad : {"g", "ab cd", "-1", "0x1", "\xef\xbc\x91"}) EXPECT_FALSE(signin::is_plain_code(bad)) << bad;
    EXPECT_FALSE(signin::is_plain_code(std::string_view("a\0b", 3)));
}

TEST(CompleteLogin, NavigatesActivatesAndReloadsTheTimerWindowLater) {
    fake::TestApp t;
    t.add_config_windows();
    t.platform.windows.at("main").minimized = true;
    t.platform.windows.at("popover").url = "http://localhost:3000/somewhere";
    signin::complete_login(t.app, "beef");
    const auto& main = t.platform.windows.at("main");
    EXPECT_EQ(main.url, callback + "beef");
    EXPECT_FALSE(main.minimized);
    EXPECT_TRUE(main.focused);
    const auto calls = t.platform.calls_snapshot();
    EXPECT_LT(std::find(calls.begin(), calls.end(), "navigate main"),
              std::find(calls.begin(), calls.end(), "focus main"));
    EXPECT_EQ(t.platform.windows.at("popover").url, "http://localhost:3000/somewhere");
    EXPECT_EQ(t.spawned_names(), std::vector<std::string>{"popover-reload"});
}

TEST(CompleteLogin, NavigationFailureAndMissingWindowAreDropped) {
    fake::TestApp t;
    t.add_config_windows();
    t.platform.fail("navigate main");
    signin::complete_login(t.app, "beef");
    EXPECT_TRUE(t.platform.windows.at("main").focused);
    EXPECT_TRUE(t.log_messages().empty());

    fake::TestApp without;
    without.platform.add_window("popover", "http://localhost:3000/popover", false);
    signin::complete_login(without.app, "beef");
    EXPECT_EQ(without.spawned_names(), std::vector<std::string>{"popover-reload"});
}

TEST(CompleteLogin, BadCallbackUrlIsLogged) {
    fake::TestApp t;
    t.add_config_windows();
    t.config.web_origin = "http://bad host";
    signin::complete_login(t.app, "beef");
    const auto messages = t.log_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("complete_login: bad callback URL (", 0), 0u) << messages[0];
    EXPECT_EQ(t.platform.count("navigate main"), 0u);
    EXPECT_TRUE(t.platform.windows.at("main").focused);
}

TEST(LaunchLinks, WorkerIsNamedAndHandlesTheLinksItWasGiven) {
    fake::TestApp t;
    t.add_config_windows();
    ASSERT_TRUE(signin::start_launch_link_worker(t.app, {"kestrune://auth?code=0a"}));
    EXPECT_EQ(t.spawned_names(), std::vector<std::string>{"launch-links"});
    EXPECT_EQ(t.platform.count("navigate main"), 0u);
    t.run_spawned("launch-links");  // sleeps the 1.5 s first
    EXPECT_EQ(t.platform.windows.at("main").url, callback + "0a");
}

}  // namespace
}  // namespace kestrune
