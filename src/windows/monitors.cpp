// The monitors: their areas and scale factors.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Result<std::vector<platform::Monitor>> WinPlatform::monitors() {
    return support::fail(std::string(not_built));
}

support::Result<std::optional<platform::Monitor>> WinPlatform::primary_monitor() {
    return support::fail(std::string(not_built));
}

support::Result<std::optional<platform::Monitor>> WinPlatform::current_monitor(const std::string& label) {
    (void)label;
    return support::fail(std::string(not_built));
}

support::Result<std::optional<platform::Monitor>> WinPlatform::monitor_from_point(double x, double y) {
    (void)x;
    (void)y;
    return support::fail(std::string(not_built));
}

}  // namespace kestrune::windows
