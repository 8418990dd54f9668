// Deep links: the scheme handler registration for this user, the links of the
// first start and the "deep-link://new-url" events for links that a second
// start hands over.
#include <shlobj.h>

#include <nlohmann/json.hpp>

#include "support/shell_links.hpp"
#include "support/utf16_windows.hpp"
#include "windows/registry_values.hpp"
#include "windows/scheme_entry.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

constexpr const char* deep_link_event = "deep-link://new-url";

}  // namespace

void WinPlatform::register_scheme_handler() {
    if (executable_.empty()) return;
    const SchemeValues values = scheme_values(executable_, support::utf8_to_wide(config_.product_name));
    bool changed = false;
    for (const auto& scheme : config_.deep_link_schemes) {
        const auto written = register_scheme(HKEY_CURRENT_USER, support::utf8_to_wide(scheme), values);
        if (!written) {
            log("setup: the " + scheme + " links could not be registered (" + written.error() + ")");
            continue;
        }
        changed = changed || *written;
    }
    // The shell reads associations anew.
    if (changed) ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

support::Result<std::vector<std::string>> WinPlatform::start_urls() {
    return support::deep_links_of_command_line(argv_, config_.deep_link_schemes);
}

void WinPlatform::handle_cli_args(const std::vector<std::string>& args) {
    const auto links = support::deep_links_among(args, config_.deep_link_schemes);
    if (links.empty()) return;
    const std::string payload = support::deep_link_payload(links);
    // Handlers run on the main thread.
    if (is_main_thread())
        listeners_.emit(deep_link_event, payload);
    else
        windows::post_to_main([this, payload] { listeners_.emit(deep_link_event, payload); });
}

void WinPlatform::listen(const std::string& event, std::function<void(const std::string&)> handler) {
    listeners_.listen(event, std::move(handler));
}

}  // namespace kestrune::windows
