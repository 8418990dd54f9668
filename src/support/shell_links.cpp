#include "support/shell_links.hpp"

#include <algorithm>

#include "support/text.hpp"
#include "support/url.hpp"

namespace kestrune::support {

std::vector<std::string> deep_links_among(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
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

bool is_openable_url(std::string_view text) {
    const auto url = parse_url(text);
    if (!url) return false;
    if (url->scheme == "http" || url->scheme == "https") return url->host.has_value();
    return url->scheme == "mailto" || url->scheme == "tel";
}

}  // namespace kestrune::support
