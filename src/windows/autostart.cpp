// Launch at login: the user's Run value and its StartupApproved entry.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Status WinPlatform::enable_autostart() { return support::fail(std::string(not_built)); }

support::Result<bool> WinPlatform::autostart_enabled() { return support::fail(std::string(not_built)); }

}  // namespace kestrune::windows
