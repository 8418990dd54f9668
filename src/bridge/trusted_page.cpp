#include "bridge/trusted_page.hpp"

#include "app/log.hpp"
#include "support/url.hpp"

namespace kestrune::bridge {

std::optional<std::string> page_host(std::string_view url) {
    const auto parsed = support::parse_url(url);
    if (!parsed) return std::nullopt;
    return parsed->host;
}

std::optional<std::string> web_origin(std::string_view url) {
    const auto parsed = support::parse_url(url);
    if (!parsed) return std::nullopt;
    const auto& host = parsed->host;
    const auto& port = parsed->port;
    if (!host) return std::nullopt;
    std::string origin = parsed->scheme + "://" + *host;
    if (port) origin += ":" + std::to_string(*port);
    return origin;
}

PageOrigin classify_page_url(std::string_view url, std::string_view service_web_host) {
    // Only web pages: the program's own offline page (and any other scheme
    // with a host) is never the service's.
    const auto parsed = support::parse_url(url);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return PageOrigin::Untrusted;
    const auto& host = parsed->host;
    if (!host) return PageOrigin::Untrusted;
    if (*host == "localhost" || *host == "127.0.0.1") return PageOrigin::LoopbackDevelopment;
    if (!service_web_host.empty() && *host == service_web_host) return PageOrigin::Service;
    return PageOrigin::Untrusted;
}

PageOrigin page_origin(app::App& app, const std::string& label) {
    const auto url = app.platform.webview_url(label);
    if (!url) return PageOrigin::Untrusted;
    return classify_page_url(*url, app.config.service_web_host);
}

bool is_trusted_page(app::App& app, const std::string& label) {
    return page_origin(app, label) != PageOrigin::Untrusted;
}

support::Status require_trusted_page(app::App& app, const std::string& label, std::string_view log_label,
                                     std::string_view refusal_message) {
    if (is_trusted_page(app, label)) return {};
    app::log_line(app, std::string(log_label) + refusal_log_suffix);
    return support::fail(std::string(refusal_message));
}

}  // namespace kestrune::bridge
