// Everything the dev service's listeners share.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "api_store.hpp"
#include "feed.hpp"
#include "options.hpp"
#include "page_driver.hpp"
#include "ready_times.hpp"
#include "request_log.hpp"
#include "test_switches.hpp"

namespace kestrune::devservice {

struct Services {
    Options options;
    ApiStore store;
    TestSwitches switches;
    FeedSwitches feed;
    RequestLog requests;
    PageDriver driver;
    ReadyTimes ready;
    // Stops (false) or starts again (true) the listener of the trusted pages
    // (the pages switch "down"); set once the listeners exist.
    std::function<std::expected<void, std::string>(bool listening)> pages_listening;
};

}  // namespace kestrune::devservice
