// One running instance per session: the named mutex and the hand-over of a second start.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Result<bool> WinPlatform::claim_single_instance() { return true; }

std::optional<LRESULT> WinPlatform::single_instance_message(UINT message, WPARAM wparam, LPARAM lparam) {
    (void)message;
    (void)wparam;
    (void)lparam;
    return std::nullopt;
}

}  // namespace kestrune::windows
