#include "bridge/page_load.hpp"

#include <nlohmann/json.hpp>

namespace kestrune::bridge {

void on_page_load(app::App& app, const std::string& label) {
    (void)app.platform.eval_script(label, "window.__KESTRUNE_DESKTOP_VERSION = " + nlohmann::json(app.config.version).dump() + ";");
}

}  // namespace kestrune::bridge
