// The system's proxy lists read for one request: which entry serves which
// scheme, the default ports, what the HTTP client cannot use, and the bypass
// list's patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/proxy_list.hpp"

namespace kestrune::windows {
namespace {

const ProxyTarget https_api{.scheme = "https", .host = "api.kestrune.app", .port = 443};
const ProxyTarget http_api{.scheme = "http", .host = "api.kestrune.app", .port = 80};

TEST(WindowsProxyList, PicksTheEntryForTheSchemeInTheClientsForm) {
    struct Case {
        std::string list;
        ProxyTarget target;
        std::string proxy;
    };
    const std::vector<Case> cases = {
        {"", https_api, ""},
        {"proxy.corp:3128", https_api, "http://proxy.corp:3128"},
        {"proxy.corp", https_api, "http://proxy.corp:80"},
        {"PROXY.Corp:3128", http_api, "http://proxy.corp:3128"},
        {"http=h.corp:8080;https=s.corp:8443", https_api, "http://s.corp:8443"},
        {"http=h.corp:8080;https=s.corp:8443", http_api, "http://h.corp:8080"},
        {"http=h.corp:8080 https=s.corp:8443", https_api, "http://s.corp:8443"},
        // Only the scheme's own entry, else one for all, else SOCKS; none of them: direct.
        {"http=h.corp:8080", https_api, ""},
        {"ftp=f.corp:21;all.corp:3128", https_api, "http://all.corp:3128"},
        {"all.corp:3128;https=s.corp:8443", https_api, "http://s.corp:8443"},
        {"all.corp:3128;https=s.corp:8443", http_api, "http://all.corp:3128"},
        {"http=h.corp:8080;socks=k.corp", https_api, "socks4://k.corp:1080"},
        {"socks=k.corp:1081;https=s.corp:8443", https_api, "http://s.corp:8443"},
        {"https=https://s.corp", https_api, "https://s.corp:443"},
        {"http://plain.corp:3128/", https_api, "http://plain.corp:3128"},
        {"socks5://k.corp", https_api, "socks5://k.corp:1080"},
        {"[fd00::1]:3128", https_api, "http://[fd00::1]:3128"},
        // What the client cannot use, or what is not a server, is passed over.
        {"ftp://f.corp:21;next.corp:3128", https_api, "http://next.corp:3128"},
        {"bad.corp:99999;next.corp:3128", https_api, "http://next.corp:3128"},
        {"user@bad.corp:3128;next.corp:3128", https_api, "http://next.corp:3128"},
        {"https=;  ;", https_api, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proxy_from_list(c.list, c.target), c.proxy) << "list: " << c.list << ", scheme " << c.target.scheme;
}

TEST(WindowsProxyList, TheBypassListsPatternsMatchHostsSchemesAndPorts) {
    struct Case {
        std::string bypass;
        ProxyTarget target;
        bool bypassed;
    };
    const ProxyTarget intranet{.scheme = "https", .host = "wiki", .port = 443};
    const ProxyTarget address{.scheme = "http", .host = "192.168.4.20", .port = 8080};
    const ProxyTarget v6{.scheme = "https", .host = "[fd00::20]", .port = 443};
    const std::vector<Case> cases = {
        {"", https_api, false},
        {"<local>", intranet, true},
        {"<local>", https_api, false},
        {"<local>", v6, false},
        {"<LOCAL>", intranet, true},
        {"<-loopback>", intranet, false},
        {"*.kestrune.app", https_api, true},
        {"*.kestrune.app", ProxyTarget{.scheme = "https", .host = "kestrune.app", .port = 443}, false},
        {"*kestrune.app", ProxyTarget{.scheme = "https", .host = "kestrune.app", .port = 443}, true},
        {"API.KESTRUNE.APP", https_api, true},
        {"api.kestrune", https_api, false},
        {"192.168.*", address, true},
        {"10.*;192.168.*", address, true},
        {"10.*, 172.16.*", address, false},
        {"http://192.168.*", address, true},
        {"https://192.168.*", address, false},
        {"192.168.4.20:8080", address, true},
        {"192.168.4.20:80", address, false},
        {"*:8080", address, true},
        {"[fd00::20]", v6, true},
        {"*", https_api, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bypassed(c.bypass, c.target), c.bypassed) << "bypass: " << c.bypass << ", host " << c.target.host;

    EXPECT_EQ(proxy_for_target("proxy.corp:3128", "*.kestrune.app;<local>", https_api), "");
    EXPECT_EQ(proxy_for_target("proxy.corp:3128", "<local>", https_api), "http://proxy.corp:3128");
}

}  // namespace
}  // namespace kestrune::windows
