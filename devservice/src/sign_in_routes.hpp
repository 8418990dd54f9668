// Sign-in through the system browser, played in full: a stand-in identity
// provider on its own loopback address, and the service's browser sign-in
// endpoint, which signs the browser in and sends it back to the desktop
// program's loopback listener or to a "kestrune" link with a one-time code.
#pragma once

#include <httplib.h>

#include "services.hpp"

namespace kestrune::devservice {

inline constexpr const char* browser_sign_in_path = "/auth/oidc/login";

// The stand-in provider's pages (on --provider-host).
void add_provider_routes(httplib::Server& server, Services& services);

// GET shows the form; POST signs in and redirects (on the API listener).
void add_browser_sign_in_routes(httplib::Server& server, Services& services);

// Where the browser goes after signing in: the loopback listener when the
// desktop gave a port, a "kestrune" link otherwise.
std::string desktop_return_url(const std::string& port, const std::string& lstate, const std::string& code);

}  // namespace kestrune::devservice
