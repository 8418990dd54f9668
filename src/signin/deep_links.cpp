#include "signin/deep_links.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/thread.hpp"

namespace kestrune::signin {

void on_deep_link_event(app::App& app, const std::string& payload) {
    const auto parsed = nlohmann::json::parse(payload, nullptr, false);
    if (!parsed.is_array()) return;
    std::vector<std::string> links;
    for (const auto& item : parsed)
        if (item.is_string()) links.push_back(item.get<std::string>());
    handle_deep_links(app, links);
}

platform::Status start_launch_link_worker(app::App& app, std::vector<std::string> links) {
    return app.spawn("launch-links", [&app, links = std::move(links)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        handle_deep_links(app, links);
    });
}

// Sign-in completion through deep links is not built yet: links are received
// and dropped.
void handle_deep_links(app::App&, const std::vector<std::string>&) {}

}  // namespace kestrune::signin
