// The timer window's global shortcut, registered on the message window.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Status WinPlatform::register_shortcut(const std::string& normalized) {
    (void)normalized;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::unregister_shortcut(const std::string& normalized) {
    (void)normalized;
    return support::fail(std::string(not_built));
}

std::optional<LRESULT> WinPlatform::hotkey_message(UINT message, WPARAM wparam, LPARAM lparam) {
    (void)message;
    (void)wparam;
    (void)lparam;
    return std::nullopt;
}

}  // namespace kestrune::windows
