#include "linux/gtk/connectivity.hpp"

#include "linux/gtk/gtk_platform.hpp"

namespace kestrune::gtk {

namespace {

constexpr const char* logind_name = "org.freedesktop.login1";
constexpr const char* logind_path = "/org/freedesktop/login1";
constexpr const char* logind_manager = "org.freedesktop.login1.Manager";

bool is_full(GNetworkMonitor* monitor) {
    return g_network_monitor_get_network_available(monitor) != FALSE &&
           g_network_monitor_get_connectivity(monitor) == G_NETWORK_CONNECTIVITY_FULL;
}

}  // namespace

support::Result<std::unique_ptr<ConnectivityWatch>> ConnectivityWatch::start(Handler handler) {
    std::unique_ptr<ConnectivityWatch> watch(new ConnectivityWatch(std::move(handler)));
    watch->monitor_ = g_network_monitor_get_default();
    if (watch->monitor_ != nullptr) {
        watch->full_ = is_full(watch->monitor_);
        const auto changed = +[](GNetworkMonitor*, gboolean, gpointer data) {
            static_cast<ConnectivityWatch*>(data)->on_network_state();
        };
        watch->changed_id_ = g_signal_connect(watch->monitor_, "network-changed", G_CALLBACK(changed), watch.get());
        const auto notified =
            +[](GObject*, GParamSpec*, gpointer data) { static_cast<ConnectivityWatch*>(data)->on_network_state(); };
        watch->connectivity_id_ =
            g_signal_connect(watch->monitor_, "notify::connectivity", G_CALLBACK(notified), watch.get());
    }
    // The system bus, for logind's sleep signal; a machine without one only
    // misses the wake-up report.
    watch->cancellable_ = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SYSTEM, watch->cancellable_, &ConnectivityWatch::on_bus_ready, watch.get());
    return watch;
}

ConnectivityWatch::~ConnectivityWatch() {
    if (cancellable_ != nullptr) {
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    if (monitor_ != nullptr) {
        if (changed_id_ != 0) g_signal_handler_disconnect(monitor_, changed_id_);
        if (connectivity_id_ != 0) g_signal_handler_disconnect(monitor_, connectivity_id_);
    }
    if (system_bus_ && sleep_subscription_ != 0)
        g_dbus_connection_signal_unsubscribe(system_bus_.get(), sleep_subscription_);
}

void ConnectivityWatch::on_network_state() {
    const bool full = is_full(monitor_);
    const bool became_full = full && !full_;
    full_ = full;
    if (became_full) handler_(platform::ConnectivityChange::NetworkAvailable);
}

void ConnectivityWatch::on_bus_ready(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        // Cancelled (the watch is gone) or no system bus: nothing to watch.
        if (error != nullptr) g_error_free(error);
        return;
    }
    auto* self = static_cast<ConnectivityWatch*>(data);
    self->system_bus_ = ObjectRef<GDBusConnection>::adopt(bus);
    // Only from logind's own name: the bus checks the sender.
    self->sleep_subscription_ = g_dbus_connection_signal_subscribe(
        bus, logind_name, logind_manager, "PrepareForSleep", logind_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
            gboolean going_to_sleep = TRUE;
            g_variant_get(parameters, "(b)", &going_to_sleep);
            if (going_to_sleep == FALSE)
                static_cast<ConnectivityWatch*>(data)->handler_(platform::ConnectivityChange::Resumed);
        },
        self, nullptr);
}

support::Status GtkPlatform::watch_connectivity(std::function<void(platform::ConnectivityChange)> handler) {
    return invoke_on_main([this, &handler]() -> support::Status {
        auto watch = ConnectivityWatch::start([this, handler = std::move(handler)](platform::ConnectivityChange c) {
            if (!exiting_) handler(c);
        });
        if (!watch) return support::fail(watch.error());
        connectivity_ = std::move(*watch);
        return {};
    });
}

}  // namespace kestrune::gtk
