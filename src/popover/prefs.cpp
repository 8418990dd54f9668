#include "popover/prefs.hpp"

namespace kestrune::popover {

namespace {
// Timer-window preferences are not built yet; pages are told so.
constexpr const char* prefs_unavailable = "Timer settings aren't available in this version of Kestrune yet.";
}  // namespace

void restore_popover_prefs(app::App&) {}

platform::Result<nlohmann::json> popover_prefs_command(app::App&) { return platform::fail(prefs_unavailable); }

platform::Result<nlohmann::json> set_popover_prefs_command(app::App&, std::optional<bool>, std::optional<std::string>,
                                                           bool) {
    return platform::fail(prefs_unavailable);
}

}  // namespace kestrune::popover
