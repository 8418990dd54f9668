#include "support/shell_links.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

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

std::vector<std::string> deep_links_of_command_line(const std::vector<std::string>& argv,
                                                    const std::vector<std::string>& schemes) {
    const std::vector<std::string> args(argv.size() > 1 ? argv.begin() + 1 : argv.end(), argv.end());
    return deep_links_among(args, schemes);
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& schemes) {
    const auto start_only = [&schemes](const std::string& arg) {
        if (arg == "--autostart") return true;
        return std::ranges::any_of(schemes, [&arg](const std::string& scheme) {
            return arg.size() > scheme.size() && arg.starts_with(scheme) && arg[scheme.size()] == ':';
        });
    };
    std::vector<std::string> kept;
    for (std::size_t i = 1; i < argv.size(); ++i)
        if (!start_only(argv[i])) kept.push_back(argv[i]);
    return kept;
}

std::string deep_link_payload(const std::vector<std::string>& links) {
    return nlohmann::json(links).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
