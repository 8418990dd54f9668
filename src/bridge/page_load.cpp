/*
 * Prepares each page as it loads: the version goes to any page, the capability and session scripts
 * only to pages that is_trusted_page accepts, and the stored zoom to the main window.
 */
#include "bridge/page_load.hpp"

#include <nlohmann/json.hpp>

#include "bridge/page_scripts.hpp"
#include "bridge/trusted_page.hpp"
#include "bridge/zoom.hpp"

namespace kestrune::bridge {

std::string version_script(const std::string& version) {
    std::string value;
    try {
        // dump() adds the quotes and escapes, making the version a valid JavaScript string
        // literal; it throws on invalid UTF-8.
        value = nlohmann::json(version).dump();
    } catch (const nlohmann::json::exception&) {
        value = "null";  // not UTF-8
    }
    return "window.__KESTRUNE_DESKTOP_VERSION = " + value + ";";
}

void on_page_load(app::App& app, const std::string& label) {
    auto& shell = app.platform;
    (void)shell.eval_script(label, version_script(app.config.version));

    if ((label == "main" || label == "popover") && is_trusted_page(app, label))
        (void)shell.eval_script(label, shell_caps_script);

    if (label == "main") {
        const double factor = read_zoom_factor(app);
        if (factor != 1.0) (void)shell.set_zoom(label, factor);
    }

    // Unlike the capabilities script, this is not limited to the main and popover labels.
    if (is_trusted_page(app, label)) (void)shell.eval_script(label, session_push_script);
}

}  // namespace kestrune::bridge
