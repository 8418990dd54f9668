// Test-only remote control of the pages: tests queue actions for a page
// (invoke a desktop command, click a button, navigate...), the page takes them
// by polling and reports what happened as page events.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::devservice {

struct PageAction {
    std::uint64_t id = 0;
    std::string page;  // the page's path; "/" counts as "/index.html"
    std::string host;  // the page's host name; empty matches any
    nlohmann::json action;
};

struct PageDriver {
    std::mutex mutex;
    std::deque<PageAction> pending;
    std::uint64_t next_action_id = 1;
    std::deque<nlohmann::ordered_json> events;  // members in the order the page sent them
    std::uint64_t next_event_seq = 1;
};

// Queues an action; returns its id, which the page's events about it carry.
std::uint64_t queue_action(PageDriver& driver, std::string_view page, std::string_view host, nlohmann::json action);

// The oldest pending action for a page at that path and host, taken off the queue.
std::optional<nlohmann::json> take_action(PageDriver& driver, std::string_view page, std::string_view host);

// Keeps an event a page reported, adding "seq" and "listener"; returns its number.
std::uint64_t record_page_event(PageDriver& driver, nlohmann::ordered_json event, std::string_view listener);

// {"events": [...after seq `since`...], "last": <highest number so far>}
nlohmann::ordered_json page_events_since(PageDriver& driver, std::uint64_t since);

void reset(PageDriver& driver);

}  // namespace kestrune::devservice
