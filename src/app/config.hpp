// The compiled-in configuration: identity, page location, the two windows,
// the facility settings and the page-permission table. Fixed at build time.
#pragma once

#include <string>
#include <vector>

#include "platform/shell.hpp"

namespace kestrune::app {

// Which of the shell's own page operations pages may call.
struct PagePermissions {
    std::vector<std::string> windows;       // window labels
    std::vector<std::string> url_patterns;  // "*" matches any text
    std::vector<std::string> operations;
};

struct Config {
    // identity
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string package_name;
    std::string description;
    std::string author;

    // where the pages come from
    std::string page_location;     // ends in "/"; the main window's "index.html" is resolved against it
    std::string web_origin;        // the service's web origin, no trailing "/"
    std::string service_web_host;  // the service's web host (trusted pages)
    std::string service_api_host;
    std::string production_api_base;
    std::string development_api_base;

    // sign-in in the system browser
    std::string identity_provider_host;  // windows on this exact host are handed to the browser
    std::string browser_sign_in_url;     // has a query; "&port=" and "&lstate=" are appended

    // facilities
    std::vector<std::string> icons;
    std::string deep_link_scheme;
    std::string updater_endpoint;  // contains "{{target}}"
    std::string updater_pubkey;    // base64 of a minisign public key file
    std::string updater_ca_file;   // authorities trusted for the feed in place of the system's; empty in releases
    std::string windows_install_mode;

    platform::ShellConfig shell;
    PagePermissions permissions;

    const platform::WindowConfig* window(const std::string& label) const;
    // The service's web origin followed by a path ("/popover", "/settings").
    std::string web_url(const std::string& path) const;
};

// Builds the configuration from the values chosen at build time.
Config build_config();

}  // namespace kestrune::app
