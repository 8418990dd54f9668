/*
 * Runs the page passes on a thread of their own, alternating between a wait and a pass. Each pass
 * decides whether the next wait is limited to the interval or open-ended.
 */
#include "assembly/page_watch.hpp"

#include "bridge/command_channel.hpp"

namespace kestrune::app {

bool page_watch_tick(App& app, PageWatch& watch) {
    const bool again = signin::sign_in_watch_tick(app, watch.sign_in);
    if (watch.command_channel) bridge::command_channel_tick(app);
    return again;
}

void run_page_watch(App& app, PageWatch& watch, const PageWatchWait& wait) {
    // Empty at first, so the first wait has no time limit.
    std::optional<std::chrono::milliseconds> next;
    while (wait(next)) next = page_watch_tick(app, watch) ? std::optional(page_watch_interval) : std::nullopt;
}

support::Status start_page_watch(App& app, bool command_channel) {
    return app.spawn("page-watch", [&app, command_channel] {
        PageWatch watch;
        watch.command_channel = command_channel;
        // Carries the result of one wait into the next.
        std::uint64_t seen = 0;
        run_page_watch(app, watch, [&app, &seen](std::optional<std::chrono::milliseconds> timeout) {
            seen = app.platform.wait_url_change(seen, timeout);
            return true;
        });
    });
}

}  // namespace kestrune::app
