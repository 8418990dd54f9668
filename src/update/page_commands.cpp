#include "update/page_commands.hpp"

namespace kestrune::update {

namespace {
// The updater is not built yet; pages are told so instead of a pretend answer.
constexpr const char* updates_unavailable = "Updates aren't available in this version of Kestrune yet.";
}  // namespace

platform::Result<nlohmann::json> update_status_command(app::App&) { return platform::fail(updates_unavailable); }
platform::Result<nlohmann::json> check_update_command(app::App&) { return platform::fail(updates_unavailable); }
platform::Result<nlohmann::json> install_update_command(app::App&) { return platform::fail(updates_unavailable); }

}  // namespace kestrune::update
