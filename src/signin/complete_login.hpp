// The end of every browser sign-in: the main window goes to the service's
// callback page with the one-time code.
#pragma once

#include <string>

#include "app/app.hpp"

namespace kestrune::signin {

inline constexpr const char* callback_path = "/auth/callback?code=";
inline constexpr const char* bad_callback_prefix = "complete_login: bad callback URL (";

// Sends the main window to the callback page, brings it to the front and
// reloads the timer window 2.5 seconds later.
void complete_login(app::App& app, const std::string& code);

}  // namespace kestrune::signin
