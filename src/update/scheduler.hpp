// The automatic update checks.
#pragma once

#include "app/app.hpp"

namespace kestrune::update {

platform::Status start_update_scheduler(app::App& app);

}  // namespace kestrune::update
