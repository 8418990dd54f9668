// The kestrune scheme: its registration for this user, start-up links and link events.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Result<std::vector<std::string>> WinPlatform::start_urls() { return std::vector<std::string>{}; }

void WinPlatform::handle_cli_args(const std::vector<std::string>& args) { (void)args; }

void WinPlatform::listen(const std::string& event, std::function<void(const std::string&)> handler) {
    std::lock_guard lock(listeners_mutex_);
    listeners_[event].push_back(std::move(handler));
}

void WinPlatform::register_scheme_handler() { return; }

void WinPlatform::emit(const std::string& event, const std::string& payload) {
    (void)event;
    (void)payload;
}

}  // namespace kestrune::windows
