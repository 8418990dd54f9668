// The one URL parser of the core, with the semantics of the WHATWG URL
// standard (the form WebKit reports URLs in), for what the program needs:
// scheme, host, port, path, query and fragment of an absolute URL.
//
// As browsers do, it accepts what a strict RFC 3986 parser refuses ("[", "]",
// "|", "^", "{", "}", "`" or a bare "%" in a path, query or fragment),
// removes tabs and line breaks, trims surrounding spaces and control
// characters, reads "\" as "/" in http(s), ws(s), ftp and file URLs, skips
// the user info and drops a scheme's default port.
//
// Hosts of http(s), ws(s), ftp and file URLs are percent-decoded, ASCII
// lower-cased and checked for forbidden characters; IPv4 addresses in any
// form a browser takes ("127.1", "0x7f.0.0.1", "2130706433", a trailing dot)
// become dotted decimal, IPv6 addresses the compressed form in brackets.
// Non-ASCII host names are kept as UTF-8, without the IDNA mapping a browser
// would apply: such a host never equals an ASCII host name it is compared to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.hpp"

namespace kestrune::support {

struct ParsedUrl {
    std::string scheme;                 // lower case
    std::optional<std::string> host;    // none when the URL has no host or an empty one
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
    std::string path;                   // percent-encoded as a browser would
    std::string query;                  // undecoded, without "?"
    std::string fragment;               // undecoded, without "#"
    bool has_query = false;             // "?" present (the query may be empty)
    bool has_fragment = false;          // "#" present (the fragment may be empty)
};

// http, https, ws, wss, ftp and file: the schemes with hosts of their own rules.
bool is_special_scheme(std::string_view scheme);

// Parses an absolute URL; fails with "not a URL (<reason>)".
support::Result<ParsedUrl> parse_url(std::string_view text);

// The URL written back as a browser serialises it, without user info.
std::string serialize_url(const ParsedUrl& url);

// The form-decoded pairs of a query ("+" as space, percent escapes decoded).
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query);

}  // namespace kestrune::support
