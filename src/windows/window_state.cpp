// The windows' remembered geometry, in ".window-state.json".
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

void WinPlatform::save_window_state() { return; }

}  // namespace kestrune::windows
