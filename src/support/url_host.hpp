// The URL parser's host rules: IPv6 addresses, IPv4 addresses in the forms a
// browser takes, domains of the special schemes and opaque hosts of the others.
#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kestrune::support {

// The serialised host of a non-empty host text: "[v6]" for IPv6 addresses,
// dotted decimal for IPv4 ones, otherwise the (for special schemes
// percent-decoded and lower-cased) name. Fails on forbidden characters.
support::Result<std::string> parse_host(std::string_view input, bool special);

}  // namespace kestrune::support
