// Deep links with the "kestrune" scheme.
#pragma once

#include <string>
#include <vector>

#include "app/app.hpp"

namespace kestrune::signin {

// The "deep-link://new-url" event; its payload is a JSON array of URLs.
void on_deep_link_event(app::App& app, const std::string& payload);

// The links the process was started with, handled after 1.5 seconds.
platform::Status start_launch_link_worker(app::App& app, std::vector<std::string> links);

void handle_deep_links(app::App& app, const std::vector<std::string>& links);

}  // namespace kestrune::signin
