#include "support/url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "support/text.hpp"

namespace kestrune::support {

platform::Result<ParsedUrl> parse_url(std::string_view text) {
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed) return platform::fail("not a URL (" + parsed.error().message() + ")");
    const boost::urls::url_view& view = *parsed;
    ParsedUrl url;
    url.scheme = ascii_lower(view.scheme());
    if (view.has_authority()) {
        std::string host;
        switch (view.host_type()) {
            case boost::urls::host_type::name: host = ascii_lower(view.host_name()); break;
            case boost::urls::host_type::ipv4: host = view.host_ipv4_address().to_string(); break;
            case boost::urls::host_type::ipv6: host = "[" + view.host_ipv6_address().to_string() + "]"; break;
            default: host = ascii_lower(std::string(view.encoded_host()));
        }
        if (!host.empty()) url.host = std::move(host);
    }
    url.path = std::string(view.encoded_path());
    url.query = std::string(view.encoded_query());
    url.fragment = std::string(view.encoded_fragment());
    return url;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
