/*
 * Checks how a page's URL is sorted into loopback development, the service's own host or neither,
 * and how a bridge call from a page of the last kind is turned down. A table of URLs goes through
 * classify_page_url with a fixed service host. The other tests give a window of the fake platform
 * a URL, call require_trusted_page for it, and read both the returned result and the log.
 */
#include <gtest/gtest.h>

#include "bridge/trusted_page.hpp"
#include "fake/test_app.hpp"

namespace kestrune {
namespace {

using bridge::PageOrigin;

struct OriginCase {
    const char* url;
    PageOrigin origin;
    // gtest finds this by argument-dependent lookup and names a failing row by its URL.
    friend void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.url; }
};

class Origin : public testing::TestWithParam<OriginCase> {};

TEST_P(Origin, OnlyTheHostDecides) {
    // For http and https the port, path and letter case make no difference. Another scheme is
    // Untrusted even when its host matches.
    EXPECT_EQ(bridge::classify_page_url(GetParam().url, "app.kestrune.com"), GetParam().origin);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Origin,
    testing::Values(OriginCase{"http://localhost:3000/index.html", PageOrigin::LoopbackDevelopment},
                    OriginCase{"http://localhost:5173/x?y#z", PageOrigin::LoopbackDevelopment},
                    OriginCase{"https://127.0.0.1:8443/", PageOrigin::LoopbackDevelopment},
                    OriginCase{"http://LOCALHOST/", PageOrigin::LoopbackDevelopment},
                    OriginCase{"https://app.kestrune.com/dashboard", PageOrigin::Service},
                    OriginCase{"http://APP.Kestrune.com:81/", PageOrigin::Service},
                    OriginCase{"https://api.kestrune.com/", PageOrigin::Untrusted},
                    OriginCase{"https://eu.app.kestrune.com/", PageOrigin::Untrusted},
                    OriginCase{"https://app.kestrune.com.evil.example/", PageOrigin::Untrusted},
                    OriginCase{"http://localhost.evil.example/", PageOrigin::Untrusted},
                    OriginCase{"http://127.0.0.2:3000/", PageOrigin::Untrusted},
                    OriginCase{"http://[::1]:3000/", PageOrigin::Untrusted},
                    OriginCase{"https://evil.example@localhost/", PageOrigin::LoopbackDevelopment},
                    OriginCase{"https://localhost@evil.example/", PageOrigin::Untrusted},
                    OriginCase{"data:text/html,hello", PageOrigin::Untrusted},
                    OriginCase{"about:blank", PageOrigin::Untrusted},
                    OriginCase{"file:///home/u/page.html", PageOrigin::Untrusted},
                    // The program's offline page, whatever its host says, and other schemes with a host.
                    OriginCase{"kestrune-offline://main/", PageOrigin::Untrusted},
                    OriginCase{"kestrune-offline://localhost/", PageOrigin::Untrusted},
                    OriginCase{"kestrune-offline://app.kestrune.com/retry", PageOrigin::Untrusted},
                    OriginCase{"ftp://localhost/", PageOrigin::Untrusted},
                    OriginCase{"ws://localhost:3000/", PageOrigin::Untrusted}, OriginCase{"", PageOrigin::Untrusted},
                    OriginCase{"not a url", PageOrigin::Untrusted},
                    // As WebKit writes them: read as a browser reads them.
                    OriginCase{"http://localhost:3000/list?filter[from]=2026-01-01&q=50%",
                               PageOrigin::LoopbackDevelopment},
                    OriginCase{"https://app.kestrune.com/a|b^c?x={y}`z#[1]", PageOrigin::Service},
                    OriginCase{"http://evil.example\\@localhost/", PageOrigin::Untrusted},
                    OriginCase{"http://localhost\\@evil.example/", PageOrigin::LoopbackDevelopment},
                    OriginCase{"http://%6cocalhost:3000/", PageOrigin::LoopbackDevelopment},
                    OriginCase{"http://127.1:3000/", PageOrigin::LoopbackDevelopment},
                    OriginCase{"http://localhost./", PageOrigin::Untrusted},
                    OriginCase{"https://app.kestrune.com./", PageOrigin::Untrusted},
                    OriginCase{"http://"
                               "\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x83\xef\xbd\x81\xef\xbd\x8c\xef\xbd\x88\xef\xbd\x8f"
                               "\xef\xbd\x93\xef\xbd\x94/",
                               PageOrigin::Untrusted},
                    OriginCase{"http://[::ffff:127.0.0.1]/", PageOrigin::Untrusted}));

TEST(RequireTrustedPage, RefusalLogsTheLabelAndReturnsTheMessage) {
    fake::TestApp t;
    // A loopback address, yet not one of the accepted hosts, so the call from this window is
    // refused.
    t.platform.add_window("main", "http://127.0.0.2:3000/");
    const auto refused = bridge::require_trusted_page(t.app, "main", "popover: show",
                                                      "The timer can only be opened from Kestrune itself.");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The timer can only be opened from Kestrune itself.");
    // The label goes to the log and the message to the caller; neither text appears in the other's
    // place.
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"popover: show refused for a page that isn't Kestrune"});
}

TEST(RequireTrustedPage, UnreadableUrlIsRefusedTrustedPageIsNotLogged) {
    fake::TestApp t;
    t.platform.add_window("main", "http://localhost:3000/");
    // An accepted call must leave no log line; the comparison at the end would show one.
    EXPECT_TRUE(bridge::require_trusted_page(t.app, "main", "x", "y"));
    // The same page was accepted a moment ago. The URL is read again on the next call, and a
    // failed read counts as a refusal.
    t.platform.fail("webview_url main");
    EXPECT_FALSE(bridge::require_trusted_page(t.app, "main", "x", "y"));
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"x refused for a page that isn't Kestrune"});
}

}  // namespace
}  // namespace kestrune
