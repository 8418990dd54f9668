// The windows whose page could not load and when each tries again (plain
// records; the state record keeps them behind one lock).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace kestrune::bridge {

enum class LoadFailureKind { Network, Tls, HttpStatus };

// One window whose page could not load, from its first failure until a load succeeds.
struct PageRetry {
    std::string url;    // what is tried again
    std::string error;  // the latest failure, in words
    LoadFailureKind kind = LoadFailureKind::Network;
    std::chrono::steady_clock::time_point since{};  // the first failure of this outage
    std::chrono::steady_clock::time_point due{};    // the next attempt
    std::uint32_t failures = 0;                     // attempts failed since the schedule last started over
    bool loading = false;                           // an attempt is on its way
    std::uint32_t replaced = 0;                     // loads on their way that the program's own navigation replaced
};

struct PageRetries {
    std::map<std::string, PageRetry> windows;  // by window label
};

}  // namespace kestrune::bridge
