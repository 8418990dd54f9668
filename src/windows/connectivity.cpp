// Network changes and wake-ups for the pages and the tray.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Status WinPlatform::watch_connectivity(std::function<void(platform::ConnectivityChange)> handler) {
    (void)handler;
    return support::fail(std::string(not_built));
}

std::optional<LRESULT> WinPlatform::power_message(UINT message, WPARAM wparam, LPARAM lparam) {
    (void)message;
    (void)wparam;
    (void)lparam;
    return std::nullopt;
}

}  // namespace kestrune::windows
