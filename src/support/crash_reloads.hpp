// How a page comes back after its web process ended: loaded again at once,
// but not over and over. When the web process has ended three times within a
// minute, each time soon after the page was loaded again (a page that brings
// the engine down, a web process that cannot start), the page is left as it
// is until the program or the user asks for it again.
//
// A plain value: the backend keeps one per webview, on the main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace kestrune::support {

struct CrashReloads {
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::size_t limit = 3;
    static constexpr std::chrono::seconds span{60};

    std::deque<TimePoint> reloads;  // the reloads of the last `span`, oldest first

    // The web process ended at `now`: true when the page is to be loaded again.
    bool reload_after_crash(TimePoint now) {
        while (!reloads.empty() && now - reloads.front() >= span) reloads.pop_front();
        if (reloads.size() >= limit) return false;
        reloads.push_back(now);
        return true;
    }
};

}  // namespace kestrune::support
