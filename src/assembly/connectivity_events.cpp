#include "assembly/connectivity_events.hpp"

#include "app/log.hpp"
#include "bridge/page_retry.hpp"
#include "tray/poller.hpp"

namespace kestrune::app {

void on_connectivity_change(App& app, platform::ConnectivityChange change) {
    switch (change) {
        case platform::ConnectivityChange::NetworkAvailable: log_line(app, log_network_available); break;
        case platform::ConnectivityChange::Resumed: log_line(app, log_resumed); break;
    }
    bridge::retry_pages_now(app);
    // An early poll; the update checks keep their own schedule (a check
    // missed while asleep runs once, not once per missed hour).
    tray::ask_for_poll(app);
}

void watch_connectivity(App& app) {
    const auto watched = app.platform.watch_connectivity(
        [&app](platform::ConnectivityChange change) { on_connectivity_change(app, change); });
    if (!watched) log_line(app, log_no_connectivity_watch + watched.error() + ")");
}

}  // namespace kestrune::app
