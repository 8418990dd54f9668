#include "update/scheduler.hpp"

namespace kestrune::update {

// Automatic update checks are not built yet.
platform::Status start_update_scheduler(app::App&) { return {}; }

}  // namespace kestrune::update
