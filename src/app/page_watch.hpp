// The 150 ms passes over the windows' pages, on one thread: the sign-in
// watch and, once the tray is built, the timer window's command channel.
// A pass that finds nothing to do only reads the backend's copies of the
// committed URLs; neither pass's work (one hand-off to the browser, one
// window command) holds the other beyond its 150 ms.
#pragma once

#include <chrono>
#include <functional>

#include "app/app.hpp"
#include "signin/watch.hpp"

namespace kestrune::app {

inline constexpr std::chrono::milliseconds page_watch_interval{150};

struct PageWatch {
    signin::SignInWatch sign_in;
    // Whether the timer window's command channel runs (not without a tray).
    bool command_channel = false;
};

// One pass: the sign-in watch, then the command channel.
void page_watch_tick(App& app, PageWatch& watch);

// The thread's body: waits page_watch_interval through `sleep`, then makes a
// pass, for as long as `sleep` answers true (the thread's always does).
void run_page_watch(App& app, PageWatch& watch, const std::function<bool(std::chrono::milliseconds)>& sleep);

platform::Status start_page_watch(App& app, bool command_channel);

}  // namespace kestrune::app
