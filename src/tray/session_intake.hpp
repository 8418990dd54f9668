// The session a trusted page hands over for the tray mirror.
#pragma once

#include <string>

#include "app/app.hpp"

namespace kestrune::tray {

// The effect of desktop_set_session; the page's call always answers null.
void on_set_session(app::App& app, const std::string& label, const std::string& token, const std::string& user_id,
                    const std::string& company_id);

}  // namespace kestrune::tray
