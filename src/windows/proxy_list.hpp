// The system's proxy lists read for one request: which proxy a manual
// setting, a proxy script or auto-detection names for a URL, in the form the
// HTTP client takes ("" for direct, else "http://host:port").
//
// A proxy list holds entries separated by semicolons or white space, each
// [<scheme>=][<scheme>://]<server>[:<port>]: "proxy:3128" serves every
// scheme, "http=a:80;https=b:443" one each, "socks=c:1080" what has no entry
// of its own. A bypass list holds host patterns with "*" wildcards, each with
// an optional scheme:// before it and :port after it, and "<local>" for the
// host names without a dot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::windows {

struct ProxyTarget {
    std::string scheme;  // lower case: "http", "https"
    std::string host;    // lower case; IPv6 in brackets
    std::uint16_t port = 0;
};

// The proxy for `target` from a proxy list; "" when none serves its scheme.
std::string proxy_from_list(std::string_view proxies, const ProxyTarget& target);

// True when the bypass list names `target`.
bool bypassed(std::string_view bypass, const ProxyTarget& target);

// Both together: "" when bypassed, else the list's proxy.
std::string proxy_for_target(std::string_view proxies, std::string_view bypass, const ProxyTarget& target);

}  // namespace kestrune::windows
