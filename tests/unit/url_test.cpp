#include <gtest/gtest.h>

#include "support/shell_links.hpp"
#include "support/url.hpp"

namespace kestrune {
namespace {

// A URL as pages and WebKit write it, and what the parser makes of it:
// the host (nullptr: none) and the URL written back (nullptr: refused).
struct UrlCase {
    const char* input;
    const char* host;
    const char* href;
    friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }
};

class Url : public testing::TestWithParam<UrlCase> {};

TEST_P(Url, ParsesAsABrowserDoes) {
    const auto& c = GetParam();
    const auto url = support::parse_url(c.input);
    if (c.href == nullptr) {
        ASSERT_FALSE(url) << "host " << url->host.value_or("(none)");
        EXPECT_TRUE(url.error().starts_with("not a URL (")) << url.error();
        return;
    }
    ASSERT_TRUE(url) << url.error();
    if (c.host == nullptr)
        EXPECT_FALSE(url->host) << *url->host;
    else
        EXPECT_EQ(url->host, std::optional<std::string>(c.host));
    EXPECT_EQ(support::serialize_url(*url), c.href);
}

INSTANTIATE_TEST_SUITE_P(
    RealWorld, Url,
    testing::Values(
        // Queries, paths and fragments that a strict RFC 3986 parser refuses.
        UrlCase{"http://localhost:3000/list?filter[from]=2026-01-01&q=50%", "localhost",
                "http://localhost:3000/list?filter[from]=2026-01-01&q=50%"},
        UrlCase{"https://app.kestrune.com/r?x={a|b}^c`d\\e", "app.kestrune.com",
                "https://app.kestrune.com/r?x={a|b}^c`d\\e"},
        UrlCase{"https://app.kestrune.com/a|b^c{d}`e[f]%", "app.kestrune.com",
                "https://app.kestrune.com/a|b%5Ec%7Bd%7D%60e[f]%"},
        UrlCase{"http://localhost:3000/popover#__cmd__:open-settings", "localhost",
                "http://localhost:3000/popover#__cmd__:open-settings"},
        UrlCase{"http://localhost/p#a b{|}`%", "localhost", "http://localhost/p#a%20b{|}%60%"},
        UrlCase{"http://localhost/a b\"<>?q='x y'", "localhost", "http://localhost/a%20b%22%3C%3E?q=%27x%20y%27"},
        UrlCase{"http://localhost/\xc3\xbc?\xc3\xbc#\xc3\xbc", "localhost", "http://localhost/%C3%BC?%C3%BC#%C3%BC"},
        UrlCase{"http://localhost/?#", "localhost", "http://localhost/?#"},
        // Scheme, host and port normalisation.
        UrlCase{"HTTP://LOCALHOST:3000", "localhost", "http://localhost:3000/"},
        UrlCase{"https://app.kestrune.com:443/x", "app.kestrune.com", "https://app.kestrune.com/x"},
        UrlCase{"http://localhost:80/", "localhost", "http://localhost/"},
        UrlCase{"http://localhost:0003000/", "localhost", "http://localhost:3000/"},
        UrlCase{"http://localhost:/", "localhost", "http://localhost/"},
        UrlCase{"ws://localhost:3000/socket", "localhost", "ws://localhost:3000/socket"},
        UrlCase{"http:localhost:3000/x", "localhost", "http://localhost:3000/x"},
        UrlCase{"http:\\\\localhost\\a\\b", "localhost", "http://localhost/a/b"},
        UrlCase{"https:///nohost", "nohost", "https://nohost/"},
        UrlCase{" \t http://local\nhost/\r ", "localhost", "http://localhost/"},
        UrlCase{"http://localhost/a/./b/../c/%2e%2E/d/.", "localhost", "http://localhost/a/d/"},
        UrlCase{"http://localhost/..", "localhost", "http://localhost/"},
        // Tricky hosts: user info, backslashes, look-alikes.
        UrlCase{"http://evil.com\\@localhost/", "evil.com", "http://evil.com/@localhost/"},
        UrlCase{"http://localhost\\@evil.com/", "localhost", "http://localhost/@evil.com/"},
        UrlCase{"http://localhost.evil.com/", "localhost.evil.com", "http://localhost.evil.com/"},
        UrlCase{"http://localhost@evil.com/", "evil.com", "http://evil.com/"},
        UrlCase{"http://user:pa:ss@localhost:3000/", "localhost", "http://localhost:3000/"},
        UrlCase{"http://a@b@localhost/", "localhost", "http://localhost/"},
        UrlCase{"http://evil.com%2F@localhost/", "localhost", "http://localhost/"},
        UrlCase{"http://@localhost/", "localhost", "http://localhost/"},
        UrlCase{"http://%6C%6F%63%61%6C%68%6F%73%74:3000/", "localhost", "http://localhost:3000/"},
        UrlCase{"http://localhost./", "localhost.", "http://localhost./"},
        UrlCase{"https://app.kestrune.com./", "app.kestrune.com.", "https://app.kestrune.com./"},
        UrlCase{"https://m\xc3\xbcnchen.de/", "m\xc3\xbcnchen.de", "https://m\xc3\xbcnchen.de/"},
        UrlCase{"http://"
                "\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x83\xef\xbd\x81\xef\xbd\x8c\xef\xbd\x88\xef\xbd\x8f\xef\xbd\x93\xef"
                "\xbd\x94/",
                "\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x83\xef\xbd\x81\xef\xbd\x8c\xef\xbd\x88\xef\xbd\x8f\xef\xbd\x93\xef"
                "\xbd\x94",
                "http://"
                "\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x83\xef\xbd\x81\xef\xbd\x8c\xef\xbd\x88\xef\xbd\x8f\xef\xbd\x93\xef"
                "\xbd\x94/"},
        // IPv4 in every form a browser takes, IPv6 in brackets.
        UrlCase{"http://127.0.0.1:3000/", "127.0.0.1", "http://127.0.0.1:3000/"},
        UrlCase{"http://127.0.0.1./", "127.0.0.1", "http://127.0.0.1/"},
        UrlCase{"http://127.1/", "127.0.0.1", "http://127.0.0.1/"},
        UrlCase{"http://0x7f.0.0.1/", "127.0.0.1", "http://127.0.0.1/"},
        UrlCase{"http://0177.0.0.1/", "127.0.0.1", "http://127.0.0.1/"},
        UrlCase{"http://2130706433/", "127.0.0.1", "http://127.0.0.1/"},
        UrlCase{"http://127.0.0.2:3000/", "127.0.0.2", "http://127.0.0.2:3000/"},
        UrlCase{"http://0x/", "0.0.0.0", "http://0.0.0.0/"}, UrlCase{"http://[::1]/", "[::1]", "http://[::1]/"},
        UrlCase{"http://[0:0:0:0:0:0:0:1]:3000/", "[::1]", "http://[::1]:3000/"},
        UrlCase{"http://[::FFFF:127.0.0.1]/", "[::ffff:7f00:1]", "http://[::ffff:7f00:1]/"},
        UrlCase{"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]", "http://[1:0:0:2::3]/"},
        UrlCase{"http://[1:0:0:0:2:0:0:0]/", "[1::2:0:0:0]", "http://[1::2:0:0:0]/"},
        UrlCase{"http://[::]/", "[::]", "http://[::]/"},
        // Other schemes: no host of their own rules, opaque paths.
        UrlCase{"mailto:someone@example.com?subject=Hi there", nullptr,
                "mailto:someone@example.com?subject=Hi%20there"},
        UrlCase{"tel:+1-555-0100", nullptr, "tel:+1-555-0100"}, UrlCase{"about:blank", nullptr, "about:blank"},
        UrlCase{"data:text/html,<b>hi</b>", nullptr, "data:text/html,<b>hi</b>"},
        UrlCase{"javascript:alert(1)", nullptr, "javascript:alert(1)"},
        UrlCase{"file:///home/u/page.html", nullptr, "file:///home/u/page.html"},
        UrlCase{"file://localhost/etc/passwd", nullptr, "file:///etc/passwd"},
        UrlCase{"kestrune://auth/callback?code=a%20b&state=X", "auth", "kestrune://auth/callback?code=a%20b&state=X"},
        UrlCase{"KESTRUNE://Auth", "Auth", "kestrune://Auth"}, UrlCase{"kestrune:open", nullptr, "kestrune:open"},
        UrlCase{"localhost:3000", nullptr, "localhost:3000"},
        // Refused.
        UrlCase{"", nullptr, nullptr}, UrlCase{"not a url", nullptr, nullptr},
        UrlCase{"//localhost/", nullptr, nullptr}, UrlCase{"1http://localhost/", nullptr, nullptr},
        UrlCase{"http://", nullptr, nullptr}, UrlCase{"http:///", nullptr, nullptr},
        UrlCase{"http://localhost@/", nullptr, nullptr}, UrlCase{"http://:3000/", nullptr, nullptr},
        UrlCase{"http://local host/", nullptr, nullptr}, UrlCase{"http://loc%00alhost/", nullptr, nullptr},
        UrlCase{"http://localhost%2F.evil.com/", nullptr, nullptr}, UrlCase{"http://a%zz/", nullptr, nullptr},
        UrlCase{"http://%2525/", nullptr, nullptr}, UrlCase{"http://lo|calhost/", nullptr, nullptr},
        UrlCase{"http://localhost:3000x/", nullptr, nullptr}, UrlCase{"http://localhost:65536/", nullptr, nullptr},
        UrlCase{"http://localhost:3000:4000/", nullptr, nullptr}, UrlCase{"http://[::1/", nullptr, nullptr},
        UrlCase{"http://[::1]]/", nullptr, nullptr}, UrlCase{"http://[1::2::3]/", nullptr, nullptr},
        UrlCase{"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr}, UrlCase{"http://[::127.0.0.01]/", nullptr, nullptr},
        UrlCase{"http://1.2.3.256/", nullptr, nullptr}, UrlCase{"http://1.2.3.4.5/", nullptr, nullptr},
        UrlCase{"http://4294967296/", nullptr, nullptr}, UrlCase{"http://1.2.3.09/", nullptr, nullptr},
        UrlCase{"http://foo.1/", nullptr, nullptr}, UrlCase{"http://\xff/", nullptr, nullptr},
        UrlCase{"kestrune://a b/", nullptr, nullptr}));

TEST(Url, QueryAndFragmentStayUndecoded) {
    const auto url = support::parse_url("http://127.0.0.1:47001/?code=a%2Bb+c&state=%7E#x%20y");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->port, std::optional<std::uint16_t>(47001));
    EXPECT_EQ(url->path, "/");
    EXPECT_EQ(url->query, "code=a%2Bb+c&state=%7E");
    EXPECT_EQ(url->fragment, "x%20y");
    EXPECT_TRUE(url->has_query && url->has_fragment);
    const auto bare = support::parse_url("https://app.kestrune.com");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->has_query || bare->has_fragment || bare->port);
}

// The links a page may hand to the system, and the form they are handed over in.
struct OpenCase {
    const char* input;
    const char* opened;  // nullptr: refused
    friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }
};

class Openable : public testing::TestWithParam<OpenCase> {};

TEST_P(Openable, OnlyWebMailAndPhoneLinksAsTheParserWritesThem) {
    const auto& c = GetParam();
    const auto opened = support::openable_url(c.input);
    EXPECT_EQ(opened, c.opened == nullptr ? std::nullopt : std::optional<std::string>(c.opened));
    EXPECT_EQ(support::is_openable_url(c.input), c.opened != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, Openable,
                         testing::Values(OpenCase{"https://example.com/search?filter[from]=2026-01-01&q=50%",
                                                  "https://example.com/search?filter[from]=2026-01-01&q=50%"},
                                         OpenCase{"https://example.com/a|b?x={y}^`", "https://example.com/a|b?x={y}^`"},
                                         OpenCase{"HTTP://Example.COM", "http://example.com/"},
                                         OpenCase{"https://user:secret@example.com/", "https://example.com/"},
                                         OpenCase{" https://example.com/a\nb ", "https://example.com/ab"},
                                         OpenCase{"https:///nohost", "https://nohost/"},
                                         OpenCase{"mailto:someone@example.com?subject=a b",
                                                  "mailto:someone@example.com?subject=a%20b"},
                                         OpenCase{"tel:+123", "tel:+123"}, OpenCase{"https://", nullptr},
                                         OpenCase{"https://exa mple.com/", nullptr},
                                         OpenCase{"file:///etc/passwd", nullptr}, OpenCase{"/usr/bin/xterm", nullptr},
                                         OpenCase{"javascript:alert(1)", nullptr}, OpenCase{"kestrune://auth", nullptr},
                                         OpenCase{"ftp://example.com/", nullptr}, OpenCase{"", nullptr}));

}  // namespace
}  // namespace kestrune
