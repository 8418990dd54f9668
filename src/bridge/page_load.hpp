// The scripts the shell puts into every page it loads.
#pragma once

#include <string>

#include "app/app.hpp"

namespace kestrune::bridge {

// Runs at both load notifications (committed and finished) of every webview.
void on_page_load(app::App& app, const std::string& label);

}  // namespace kestrune::bridge
