// Each window's webview: its URL, navigation, scripts, the offline page and zoom.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Result<std::string> WinPlatform::webview_url(const std::string& label) {
    (void)label;
    return support::fail(std::string(not_built));
}

std::uint64_t WinPlatform::wait_url_change(std::uint64_t seen, std::optional<std::chrono::milliseconds> timeout) {
    (void)timeout;
    return seen;
}

support::Status WinPlatform::navigate(const std::string& label, const std::string& url) {
    (void)label;
    (void)url;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::eval_script(const std::string& label, const std::string& script) {
    (void)label;
    (void)script;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::show_offline_page(const std::string& label, const std::string& html) {
    (void)label;
    (void)html;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::set_zoom(const std::string& label, double factor) {
    (void)label;
    (void)factor;
    return support::fail(std::string(not_built));
}

}  // namespace kestrune::windows
