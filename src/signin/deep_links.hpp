// Deep links with the "kestrune" scheme: the event payload, the code they
// carry, and their hand-over to the login completion.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"

namespace kestrune::signin {

inline constexpr const char* sign_in_scheme = "kestrune";
inline constexpr std::chrono::milliseconds launch_link_delay{1500};
inline constexpr const char* deep_links_received_prefix = "deep-link received: ";

// The URLs of a "deep-link://new-url" payload: nothing unless it is a JSON
// array whose every element is a string that parses as a URL.
std::optional<std::vector<std::string>> deep_link_payload_urls(std::string_view payload);

// The form-decoded value of a link's first "code" parameter; empty when there
// is none. Nothing when the link is not a URL or not of the "kestrune" scheme.
std::optional<std::string> deep_link_code(std::string_view link);

// The event handler: malformed payloads are dropped silently.
void on_deep_link_event(app::App& app, const std::string& payload);

// The links the process was started with, handled after 1.5 seconds.
support::Status start_launch_link_worker(app::App& app, std::vector<std::string> links);

void handle_deep_links(app::App& app, const std::vector<std::string>& links);

}  // namespace kestrune::signin
