// Which pages may use the desktop commands: the service's own pages and the
// loopback development pages, decided by the host alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace kestrune::bridge {

enum class PageOrigin { LoopbackDevelopment, Service, Untrusted };

inline constexpr const char* refusal_log_suffix = " refused for a page that isn't Kestrune";

// The class of a page URL's host; unreadable URLs and URLs without a host are untrusted.
PageOrigin classify_page_url(std::string_view url, std::string_view service_web_host);

// The host of a URL after the parser's host processing, if it has one.
std::optional<std::string> page_host(std::string_view url);

// The origin a page at `url` reports as location.origin ("http://host:port"),
// if it has a host.
std::optional<std::string> web_origin(std::string_view url);

// The class of the page currently shown in the webview `label`.
PageOrigin page_origin(app::App& app, const std::string& label);

bool is_trusted_page(app::App& app, const std::string& label);

// Success, or the refusal message after logging "<label> refused for a page that isn't Kestrune".
support::Status require_trusted_page(app::App& app, const std::string& label, std::string_view log_label,
                                     std::string_view refusal_message);

}  // namespace kestrune::bridge
