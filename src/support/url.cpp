/*
 * Takes the text of an absolute URL apart, writes such parts back as text, and splits a query into
 * decoded names and values. parse_url reads the scheme first, because it decides how backslashes,
 * apostrophes, hosts and ports are treated. It then cuts off the fragment and the query and gives
 * the rest to parse_authority and parse_path, working on a shrinking view of one cleaned copy of
 * the input. Path, query and fragment are stored percent-encoded, so serialize_url joins them
 * without escaping anything again.
 */
#include "support/url.hpp"

#include <algorithm>
#include <array>

#include "support/text.hpp"
#include "support/url_host.hpp"

namespace kestrune::support {

namespace {

// Port 0 marks a scheme without a default port; parse_url passes over it when it looks up the
// default.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 6> special_schemes = {
    {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", 0}}};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Leading and trailing spaces and control characters go, and so do tabs and
// line breaks anywhere.
std::string preprocess(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

enum class EncodeSet { Control, Fragment, Query, SpecialQuery, Path };

bool must_encode(unsigned char c, EncodeSet set) {
    // Control characters, DEL and the bytes of non-ASCII characters are escaped in every set, so
    // the switch below decides on printable ASCII alone.
    if (c < 0x20 || c > 0x7e) return true;
    const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    switch (set) {
        case EncodeSet::Control: return false;
        case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query: return query;
        case EncodeSet::SpecialQuery: return query || c == '\'';
        case EncodeSet::Path: return query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    }
    return false;
}

// Percent-encodes what a browser encodes; "%" itself, escaped or bare, is kept.
std::string percent_encode(std::string_view text, EncodeSet set) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // As a signed char, a byte above 0x7f would be negative and the shift below would index
        // outside the digits. The two UTF-8 bytes of "é", 0xC3 and 0xA9, become "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if (must_encode(c, set)) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}

bool single_dot(std::string_view segment) { return segment == "." || ascii_lower(segment) == "%2e"; }

// Each of the two dots may be written as "%2e", in either case, so all four combinations count.
bool double_dot(std::string_view segment) {
    const std::string lower = ascii_lower(segment);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// A hierarchical path: segments split at "/" (and "\\" for special schemes),
// "." and ".." segments resolved. `in` starts with a separator or is empty.
std::string parse_path(std::string_view in, bool special) {
    const auto separator = [special](char c) { return c == '/' || (special && c == '\\'); };
    // For a special scheme an empty path still runs through the loop once, which adds one empty
    // segment and yields "/".
    if (in.empty() && !special) return {};
    std::vector<std::string> segments;
    std::size_t p = !in.empty() && separator(in[0]) ? 1 : 0;
    for (;;) {
        std::size_t end = p;
        while (end < in.size() && !separator(in[end])) ++end;
        // Encoding leaves "." and "%" as they are, so the dot tests below still recognise an
        // escaped dot.
        const std::string segment = percent_encode(in.substr(p, end - p), EncodeSet::Path);
        const bool last = end >= in.size();
        if (double_dot(segment)) {
            // A ".." with nothing left to remove is dropped, so a path cannot climb above its
            // root: "/../a" becomes "/a".
            if (!segments.empty()) segments.pop_back();
            // A dot segment at the end leaves an empty segment behind, which keeps the closing
            // slash: "/a/b/.." gives "/a/", not "/a".
            if (last) segments.emplace_back();
        } else if (single_dot(segment)) {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        if (last) break;
        p = end + 1;
    }
    std::string path;
    for (const auto& segment : segments) path += "/" + segment;
    return path;
}

// "userinfo@host:port": the user info is skipped (the host is what follows
// the last "@"), the host parsed, the port checked and a default one dropped.
support::Status parse_authority(std::string_view authority, ParsedUrl& url, bool special,
                                std::optional<std::uint16_t> default_port) {
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::size_t colon = std::string_view::npos;
    // Colons inside brackets belong to an IPv6 address: in "[::1]:8080" the port starts after the
    // last colon.
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[') in_brackets = true;
        if (authority[i] == ']') in_brackets = false;
        if (authority[i] == ':' && !in_brackets) {
            colon = i;
            break;
        }
    }
    const std::string_view host_text = authority.substr(0, colon);
    if (host_text.empty()) {
        if (special || at != std::string_view::npos || colon != std::string_view::npos)
            return support::fail("not a URL (no host)");
        return {};
    }
    auto host = parse_host(host_text, special);
    if (!host) return support::fail(host.error());
    url.host = std::move(*host);
    if (colon == std::string_view::npos) return {};
    const std::string_view port_text = authority.substr(colon + 1);
    // A colon with nothing after it counts as no port, so "host:" equals "host".
    if (port_text.empty()) return {};
    std::uint32_t port = 0;
    for (const char c : port_text) {
        if (!is_digit(c)) return support::fail("not a URL (invalid port)");
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Testing after each digit keeps the value at 655359 or less before the test, so a long
        // run of digits cannot overflow it.
        if (port > 65535) return support::fail("not a URL (invalid port)");
    }
    if (!default_port || port != *default_port) url.port = static_cast<std::uint16_t>(port);
    return {};
}

}  // namespace

// The comparison is exact, so the scheme has to be in lower case already, as parse_url makes it.
bool is_special_scheme(std::string_view scheme) {
    return std::any_of(special_schemes.begin(), special_schemes.end(),
                       [scheme](const auto& entry) { return entry.first == scheme; });
}

support::Result<ParsedUrl> parse_url(std::string_view text) {
    const std::string input = preprocess(text);
    // This view and those cut from it point into input, which must stay alive and unchanged until
    // the parts are copied out.
    std::string_view in = input;

    std::size_t colon = 0;
    if (in.empty() || !is_alpha(in[0])) return support::fail("not a URL (no scheme)");
    while (colon < in.size() &&
           (is_alpha(in[colon]) || is_digit(in[colon]) || in[colon] == '+' || in[colon] == '-' || in[colon] == '.'))
        ++colon;
    // Text such as "localhost:8080/x" passes this test: "localhost" becomes the scheme and
    // "8080/x" an opaque path.
    if (colon >= in.size() || in[colon] != ':') return support::fail("not a URL (no scheme)");

    ParsedUrl url;
    url.scheme = ascii_lower(in.substr(0, colon));
    in.remove_prefix(colon + 1);
    const bool special = is_special_scheme(url.scheme);
    std::optional<std::uint16_t> default_port;
    for (const auto& [name, port] : special_schemes)
        if (name == url.scheme && port != 0) default_port = port;

    // The fragment starts at the first "#", the query at the first "?" before it.
    if (const auto hash = in.find('#'); hash != std::string_view::npos) {
        url.has_fragment = true;
        url.fragment = percent_encode(in.substr(hash + 1), EncodeSet::Fragment);
        in = in.substr(0, hash);
    }
    if (const auto question = in.find('?'); question != std::string_view::npos) {
        url.has_query = true;
        url.query = percent_encode(in.substr(question + 1), special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        in = in.substr(0, question);
    }

    const auto slash = [special](char c) { return c == '/' || (special && c == '\\'); };
    // Fragment and query are already cut off, so a slash or the end of the text is all that can
    // end the authority.
    const auto authority_end = [&](std::string_view rest) {
        std::size_t end = 0;
        while (end < rest.size() && !slash(rest[end])) ++end;
        return end;
    };

    if (url.scheme == "file") {
        if (in.size() >= 2 && slash(in[0]) && slash(in[1])) {
            in.remove_prefix(2);
            const std::size_t end = authority_end(in);
            if (end > 0) {
                auto host = parse_host(in.substr(0, end), true);
                if (!host) return support::fail(host.error());
                // parse_host has lower-cased the name, so "LOCALHOST" is dropped as well and the
                // URL equals one without a host.
                if (*host != "localhost") url.host = std::move(*host);
            }
            in.remove_prefix(end);
        }
        url.path = parse_path(in, true);
    } else if (special) {
        // Any number of slashes, or none, before the authority.
        while (!in.empty() && slash(in[0])) in.remove_prefix(1);
        const std::size_t end = authority_end(in);
        if (auto done = parse_authority(in.substr(0, end), url, true, default_port); !done)
            return support::fail(done.error());
        url.path = parse_path(in.substr(end), true);
    } else if (in.starts_with("//")) {
        in.remove_prefix(2);
        const std::size_t end = authority_end(in);
        if (auto done = parse_authority(in.substr(0, end), url, false, std::nullopt); !done)
            return support::fail(done.error());
        url.path = parse_path(in.substr(end), false);
    } else if (in.starts_with('/')) {
        url.path = parse_path(in, false);
    } else {
        url.path = percent_encode(in, EncodeSet::Control);  // an opaque path ("mailto:", "about:blank")
    }
    return url;
}

std::string serialize_url(const ParsedUrl& url) {
    std::string out = url.scheme + ":";
    if (url.host) {
        out += "//" + *url.host;
        if (url.port) out += ":" + std::to_string(*url.port);
    } else if (url.scheme == "file") {
        out += "//";
    } else if (url.path.starts_with("//")) {
        out += "/.";  // keeps the path from reading as an authority
    }
    out += url.path;
    if (url.has_query) out += "?" + url.query;
    if (url.has_fragment) out += "#" + url.fragment;
    return out;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" without two hex digits after it is kept: "100%+a%20b" gives "100% a b". The result is
// plain bytes, with no check that they form UTF-8.
std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Pieces are split before they are decoded, so an escaped "&" or "=" stays inside its name or
// value. "a=1&&b&c=x=y" gives ("a", "1"), ("b", "") and ("c", "x=y"): empty pieces are skipped,
// and the first "=" is the one that separates. Order and duplicate names are kept.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (piece.empty()) continue;
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos)
            pairs.emplace_back(form_decode(piece), "");
        else
            pairs.emplace_back(form_decode(piece.substr(0, eq)), form_decode(piece.substr(eq + 1)));
    }
    return pairs;
}

}  // namespace kestrune::support
