// Launch at login: the user's Run value, which starts this program with the
// launch arguments, and its entry in the start-up settings. A user who turned
// the entry off there keeps it off: registering again only keeps its command
// current.
#include "support/utf16_windows.hpp"
#include "windows/launch_entry.hpp"
#include "windows/registry_values.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

support::Status WinPlatform::enable_autostart() {
    if (executable_.empty()) return support::fail("the program's path is unknown");
    std::vector<std::wstring> arguments;
    arguments.reserve(launch_args_.size());
    for (const auto& argument : launch_args_) arguments.push_back(support::utf8_to_wide(argument));
    return register_launch_entry(HKEY_CURRENT_USER, launch_value_name(support::utf8_to_wide(config_.product_name)),
                                 launch_command(executable_, arguments));
}

support::Result<bool> WinPlatform::autostart_enabled() {
    return launch_entry_enabled(HKEY_CURRENT_USER, launch_value_name(support::utf8_to_wide(config_.product_name)));
}

}  // namespace kestrune::windows
