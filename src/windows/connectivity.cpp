// Network changes and wake-ups for the pages and the tray.
// In this order: the sockets' types before the IP helper's.
#include <winsock2.h>

#include <ws2ipdef.h>

#include <iphlpapi.h>

#include <netioapi.h>

#include "support/utf16_windows.hpp"
#include "windows/connectivity_watch.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

// The system's notifications come on a thread of its own: the look happens on the main thread.
void post_network_check(void* context) {
    auto* platform = static_cast<WinPlatform*>(context);
    windows::post_to_main([platform] { platform->network_changed(); });
}

void WINAPI on_interface_change(PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) {
    post_network_check(context);
}

void WINAPI on_route_change(PVOID context, PMIB_IPFORWARD_ROW2, MIB_NOTIFICATION_TYPE) { post_network_check(context); }

}  // namespace

ConnectivityWatch::~ConnectivityWatch() {
    if (interface_changes != nullptr) ::CancelMibChangeNotify2(interface_changes);
    if (route_changes != nullptr) ::CancelMibChangeNotify2(route_changes);
}

bool network_reachable() {
    constexpr ULONG flags = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                            GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    std::vector<unsigned char> buffer(16 * 1024);
    ULONG size = static_cast<ULONG>(buffer.size());
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        status = ::GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                        reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()), &size);
    }
    if (status != ERROR_SUCCESS) return false;
    for (auto* adapter = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK || adapter->OperStatus != IfOperStatusUp) continue;
        if (adapter->FirstGatewayAddress != nullptr) return true;
    }
    return false;
}

support::Status WinPlatform::watch_connectivity(std::function<void(platform::ConnectivityChange)> handler) {
    return invoke_on_main([this, &handler]() -> support::Status {
        if (!message_window_) return support::fail("the program's message window is not there");
        connectivity_.reset();  // one watch: the new handler replaces the old
        auto watch = std::make_unique<ConnectivityWatch>();
        watch->handler = [this, handler = std::move(handler)](platform::ConnectivityChange change) {
            if (!exiting_) handler(change);
        };
        watch->available = network_reachable();
        const DWORD interfaces =
            ::NotifyIpInterfaceChange(AF_UNSPEC, on_interface_change, this, FALSE, &watch->interface_changes);
        if (interfaces != NO_ERROR) watch->interface_changes = nullptr;
        const DWORD routes = ::NotifyRouteChange2(AF_UNSPEC, on_route_change, this, FALSE, &watch->route_changes);
        if (routes != NO_ERROR) watch->route_changes = nullptr;
        watch->power_notify = register_power_messages(message_window_.get());
        if (watch->interface_changes == nullptr && watch->route_changes == nullptr && !watch->power_notify)
            return support::fail("no network notifications (" + support::windows_error_text(interfaces) +
                                 ") and no power notifications");
        connectivity_ = std::move(watch);
        return {};
    });
}

void WinPlatform::network_changed() {
    if (!connectivity_) return;
    const bool available = network_reachable();
    const bool became_available = available && !connectivity_->available;
    connectivity_->available = available;
    if (became_available) connectivity_->handler(platform::ConnectivityChange::NetworkAvailable);
}

std::optional<LRESULT> WinPlatform::power_message(UINT message, WPARAM wparam, LPARAM lparam) {
    (void)lparam;
    if (message != WM_POWERBROADCAST) return std::nullopt;
    if (connectivity_) {
        if (power_change(connectivity_->power, wparam) == PowerChange::Resumed)
            connectivity_->handler(platform::ConnectivityChange::Resumed);
    }
    return TRUE;
}

}  // namespace kestrune::windows
