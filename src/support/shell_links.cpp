#include "support/shell_links.hpp"

#include <algorithm>

#include "support/text.hpp"
#include "support/url.hpp"

namespace kestrune::support {

std::vector<std::string> deep_links_among(const std::vector<std::string>& args,
                                          const std::vector<std::string>& schemes) {
    std::vector<std::string> links;
    for (const auto& arg : args) {
        const auto url = parse_url(arg);
        if (!url) continue;
        const bool wanted = std::any_of(schemes.begin(), schemes.end(),
                                        [&](const std::string& scheme) { return ascii_lower(scheme) == url->scheme; });
        if (wanted) links.push_back(arg);
    }
    return links;
}

std::optional<std::string> openable_url(std::string_view text) {
    const auto url = parse_url(text);
    if (!url) return std::nullopt;
    const bool web = (url->scheme == "http" || url->scheme == "https") && url->host.has_value();
    if (!web && url->scheme != "mailto" && url->scheme != "tel") return std::nullopt;
    return serialize_url(*url);
}

bool is_openable_url(std::string_view text) { return openable_url(text).has_value(); }

}  // namespace kestrune::support
