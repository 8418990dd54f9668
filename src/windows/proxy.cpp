// The user's proxy settings for a URL.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Result<std::string> WinPlatform::proxy_for_url(const std::string& url) {
    (void)url;
    return support::fail(std::string(not_built));
}

}  // namespace kestrune::windows
