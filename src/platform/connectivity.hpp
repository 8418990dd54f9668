// What the desktop says about the network and sleep: the moments when pages
// and the tray should try again at once.
#pragma once

#include <functional>

#include "support/result.hpp"

namespace kestrune::platform {

enum class ConnectivityChange {
    NetworkAvailable,  // the desktop reports full network connectivity again
    Resumed,           // the machine woke up from sleep
};

class Connectivity {
public:
    virtual ~Connectivity() = default;
    // Calls `handler` on the main thread at each change from now on (one
    // handler). Fails when neither source can be watched; a source that is
    // missing (no system bus) is left out. A report only makes attempts come
    // sooner: nothing is ever held back because the network seems down.
    virtual support::Status watch_connectivity(std::function<void(ConnectivityChange)> handler) = 0;
};

}  // namespace kestrune::platform
