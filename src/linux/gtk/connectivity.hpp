// The desktop's reports that pages should try again now: GIO's network
// monitor reaching full connectivity, and logind's PrepareForSleep(false)
// on the system bus (the machine woke up).
#pragma once

#include <gio/gio.h>

#include <functional>

#include "linux/gtk/gobject.hpp"
#include "platform/connectivity.hpp"
#include "support/result.hpp"

namespace kestrune::gtk {

class ConnectivityWatch {
public:
    using Handler = std::function<void(platform::ConnectivityChange)>;

    // Main thread. Watches the network monitor at once and the system bus
    // once it is connected (asynchronously); fails only when neither can be.
    static support::Result<std::unique_ptr<ConnectivityWatch>> start(Handler handler);
    ~ConnectivityWatch();
    ConnectivityWatch(const ConnectivityWatch&) = delete;
    ConnectivityWatch& operator=(const ConnectivityWatch&) = delete;

private:
    explicit ConnectivityWatch(Handler handler) : handler_(std::move(handler)) {}
    void on_network_state();
    static void on_bus_ready(GObject* source, GAsyncResult* result, gpointer data);

    Handler handler_;
    GNetworkMonitor* monitor_ = nullptr;  // the default monitor: not ours to free
    gulong changed_id_ = 0;
    gulong connectivity_id_ = 0;
    bool full_ = false;  // the monitor's last report was full connectivity
    ObjectRef<GDBusConnection> system_bus_;
    guint sleep_subscription_ = 0;
    GCancellable* cancellable_ = nullptr;
};

}  // namespace kestrune::gtk
