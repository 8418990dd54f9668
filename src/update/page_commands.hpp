// The update commands pages may call.
#pragma once

#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace kestrune::update {

platform::Result<nlohmann::json> update_status_command(app::App& app);
// Runs off the main thread.
platform::Result<nlohmann::json> check_update_command(app::App& app);
// Runs off the main thread.
platform::Result<nlohmann::json> install_update_command(app::App& app);

}  // namespace kestrune::update
