/*
 * Checks a host text without a name lookup: "localhost" passes as it stands, and other text must
 * parse as a numeric IPv4 or IPv6 address.
 */
#include "loopback.hpp"

#include <arpa/inet.h>

#include <string>

namespace kestrune::devservice {

bool is_loopback_address(std::string_view host) {
    if (host == "localhost") return true;
    const std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

}  // namespace kestrune::devservice
