// The watch that moves sign-in into the system browser.
#pragma once

#include "app/app.hpp"

namespace kestrune::signin {

platform::Status start_signin_watch(app::App& app);

}  // namespace kestrune::signin
