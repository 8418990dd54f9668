#include "app/config.hpp"

#include "app/config_values.hpp"

namespace kestrune::app {

namespace {

std::string strip_trailing_slash(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

platform::WindowConfig main_window(const std::string& page_location) {
    platform::WindowConfig w;
    w.label = "main";
    w.url = page_location + "index.html";
    w.title = "Kestrune — Time Tracking & Invoicing";
    w.width = 1280;
    w.height = 800;
    w.min_width = 900;
    w.min_height = 720;
    w.visible = true;
    w.focus = true;
    return w;
}

platform::WindowConfig popover_window(const std::string& web_origin) {
    platform::WindowConfig w;
    w.label = "popover";
    w.url = web_origin + "/popover";
    w.title = "Kestrune Timer";
    w.width = 440;
    w.height = 840;
    w.min_width = 380;
    w.min_height = 720;
    w.visible = false;
    w.focus = false;
    return w;
}

// The shell's own page operations that service pages may call. Everything
// here only reads state, except opening with the system's handler, toggling
// maximize, toggling the developer tools and printing.
std::vector<std::string> permitted_operations() {
    return {
        // open with the system's handler
        "system.open",
        // webview
        "webview.list",
        "webview.position",
        "webview.size",
        "webview.toggleDevtools",
        "webview.print",
        // window geometry and monitors
        "window.innerPosition",
        "window.outerPosition",
        "window.innerSize",
        "window.outerSize",
        "window.scaleFactor",
        "monitor.current",
        "monitor.primary",
        "monitor.fromPoint",
        "monitor.all",
        "cursor.position",
        // window state
        "window.list",
        "window.isAlwaysOnTop",
        "window.isClosable",
        "window.isDecorated",
        "window.isEnabled",
        "window.isFocused",
        "window.isFullscreen",
        "window.isMaximizable",
        "window.isMaximized",
        "window.isMinimizable",
        "window.isMinimized",
        "window.isResizable",
        "window.isVisible",
        "window.theme",
        "window.title",
        "window.activityName",
        "window.sceneIdentifier",
        // window actions
        "window.toggleMaximize",
    };
}

}  // namespace

const platform::WindowConfig* Config::window(const std::string& label) const {
    for (const auto& w : shell.windows)
        if (w.label == label) return &w;
    return nullptr;
}

std::string Config::web_url(const std::string& path) const { return web_origin + path; }

Config build_config() {
    Config c;
    c.product_name = "Kestrune";
    c.version = build_values::version;
    c.identifier = "app.kestrune.desktop";
    c.package_name = "kestrune-desktop";
    c.description = "Kestrune — Time Tracking & Invoicing";
    c.author = build_values::author;

    c.page_location = build_values::page_location;
    if (c.page_location.empty() || c.page_location.back() != '/') c.page_location += '/';
    c.web_origin = strip_trailing_slash(build_values::web_origin);
    c.service_web_host = build_values::service_host;
    c.service_api_host = build_values::api_host;
    c.production_api_base = std::string("https://") + build_values::api_host + "/api/v1";
    c.development_api_base = "http://localhost:3001/api/v1";
    c.identity_provider_host = build_values::identity_provider_host;
    c.browser_sign_in_url = build_values::browser_sign_in_url;
    if (c.browser_sign_in_url.empty())
        c.browser_sign_in_url = std::string("https://") + build_values::api_host + "/auth/oidc/login?target=desktop";

    c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
    c.deep_link_scheme = "kestrune";
    c.updater_endpoint = std::string("https://") + build_values::release_host + "/{{target}}/latest.json";
    c.updater_pubkey = build_values::updater_pubkey;
    c.updater_ca_file = build_values::updater_ca_file;
    c.windows_install_mode = "passive";

    c.shell.product_name = c.product_name;
    c.shell.version = c.version;
    c.shell.identifier = c.identifier;
    c.shell.windows = {main_window(c.page_location), popover_window(c.web_origin)};
    c.shell.deep_link_schemes = {c.deep_link_scheme};

    c.permissions.windows = {"main", "popover"};
    c.permissions.url_patterns = {"https://" + c.service_web_host + "/*", "https://" + c.service_api_host + "/*"};
    c.permissions.operations = permitted_operations();
    return c;
}

}  // namespace kestrune::app
