#include "app/page_watch.hpp"

#include <thread>

#include "bridge/command_channel.hpp"

namespace kestrune::app {

void page_watch_tick(App& app, PageWatch& watch) {
    signin::sign_in_watch_tick(app, watch.sign_in);
    if (watch.command_channel) bridge::command_channel_tick(app);
}

void run_page_watch(App& app, PageWatch& watch, const std::function<bool(std::chrono::milliseconds)>& sleep) {
    while (sleep(page_watch_interval)) page_watch_tick(app, watch);
}

platform::Status start_page_watch(App& app, bool command_channel) {
    return app.spawn("page-watch", [&app, command_channel] {
        PageWatch watch;
        watch.command_channel = command_channel;
        run_page_watch(app, watch, [](std::chrono::milliseconds interval) {
            std::this_thread::sleep_for(interval);
            return true;
        });
    });
}

}  // namespace kestrune::app
