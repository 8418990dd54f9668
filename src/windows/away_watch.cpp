// Time away from the desk: idle input, the session's lock and unlock, sleep and wake.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Status WinPlatform::start_away_watch(std::chrono::milliseconds idle_after, platform::AwayHandler handler) {
    (void)idle_after;
    (void)handler;
    return support::fail(std::string(not_built));
}

void WinPlatform::stop_away_watch() { return; }

std::optional<LRESULT> WinPlatform::session_message(UINT message, WPARAM wparam, LPARAM lparam) {
    (void)message;
    (void)wparam;
    (void)lparam;
    return std::nullopt;
}

}  // namespace kestrune::windows
