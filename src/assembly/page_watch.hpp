// The passes over the windows' pages, on one thread: the sign-in watch and,
// once the tray is built, the timer window's command channel. Both look only
// at the pages' URLs, so the thread sleeps until one of them changes and
// then makes a pass; while a window is on the identity provider's pages it
// passes every 150 ms as well. A pass that finds nothing to do only reads
// the backend's copies of the committed URLs; neither pass's work (one
// hand-off to the browser, one window command) holds the other beyond 150 ms.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "app/app.hpp"
#include "signin/watch.hpp"

namespace kestrune::app {

inline constexpr std::chrono::milliseconds page_watch_interval{150};

struct PageWatch {
    signin::SignInWatch sign_in;
    // Whether the timer window's command channel runs (not without a tray).
    bool command_channel = false;
};

// One pass: the sign-in watch, then the command channel. True when the next
// pass must come after page_watch_interval even if no URL changes.
bool page_watch_tick(App& app, PageWatch& watch);

// How the thread waits before a pass: until a page's URL may have changed,
// or at most the given time (none: no limit). False ends the loop (tests).
using PageWatchWait = std::function<bool(std::optional<std::chrono::milliseconds>)>;

// The thread's body: waits through `wait`, makes a pass, and again, for as
// long as `wait` answers true (the thread's always does).
void run_page_watch(App& app, PageWatch& watch, const PageWatchWait& wait);

support::Status start_page_watch(App& app, bool command_channel);

}  // namespace kestrune::app
