// Updates of this copy.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Result<std::unique_ptr<platform::UpdaterHandle>> WinPlatform::obtain_updater(
    const std::string& running_version) {
    (void)running_version;
    return support::fail(std::string(not_built));
}

}  // namespace kestrune::windows
