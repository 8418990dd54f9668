/*
 * Keeps two queues under one mutex: actions waiting for a page, and events that pages reported. An
 * action leaves with the first take_action that matches its page and host. Events stay after being
 * read, so a reader passes the "last" it received as the next since to get only newer ones.
 */
#include "page_driver.hpp"

#include "time_text.hpp"

namespace kestrune::devservice {
namespace {

std::string normal_page(std::string_view page) {
    if (page.empty() || page == "/") return "/index.html";
    return std::string(page);
}

}  // namespace

std::uint64_t queue_action(PageDriver& driver, std::string_view page, std::string_view host, nlohmann::json action) {
    std::scoped_lock lock(driver.mutex);
    const std::uint64_t id = driver.next_action_id++;
    // Replaces any "id" the caller put in. The action must be an object or null, since indexing
    // another JSON type by key throws.
    action["id"] = id;
    driver.pending.push_back({id, normal_page(page), std::string(host), std::move(action)});
    return id;
}

std::optional<nlohmann::json> take_action(PageDriver& driver, std::string_view page, std::string_view host) {
    const std::string wanted = normal_page(page);
    std::scoped_lock lock(driver.mutex);
    for (auto it = driver.pending.begin(); it != driver.pending.end(); ++it) {
        if (it->page == wanted && (it->host.empty() || it->host == host)) {
            nlohmann::json action = std::move(it->action);
            driver.pending.erase(it);
            return action;
        }
    }
    return std::nullopt;
}

std::uint64_t record_page_event(PageDriver& driver, nlohmann::ordered_json event, std::string_view listener) {
    std::scoped_lock lock(driver.mutex);
    const std::uint64_t seq = driver.next_event_seq++;
    event["seq"] = seq;
    event["listener"] = listener;
    event["monotonic"] = seconds_text(monotonic_ns());
    driver.events.push_back(std::move(event));
    // Drops the oldest event beyond 20000, so a reader that falls far behind sees a gap in seq.
    if (driver.events.size() > 20'000) driver.events.pop_front();
    return seq;
}

nlohmann::ordered_json page_events_since(PageDriver& driver, std::uint64_t since) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::scoped_lock lock(driver.mutex);
    for (const auto& event : driver.events) {
        if (event.value("seq", std::uint64_t{0}) > since) list.push_back(event);
    }
    // Numbers start at 1, so "last" is 0 before the first event.
    return {{"events", std::move(list)}, {"last", driver.next_event_seq - 1}};
}

// Leaves both counters running, so a since value from before the reset still works for the events
// that follow.
void reset(PageDriver& driver) {
    std::scoped_lock lock(driver.mutex);
    driver.pending.clear();
    driver.events.clear();
}

}  // namespace kestrune::devservice
