// Opening URLs and files with the program the system associates with them.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Status WinPlatform::open_with_system(const std::string& url) {
    (void)url;
    return support::fail(std::string(not_built));
}

}  // namespace kestrune::windows
