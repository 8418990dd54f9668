// The proxy for a URL, from the desktop's settings through GLib's proxy
// resolver (GNOME's settings or the environment, as the pages' requests use).
#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

#include "linux/gtk/gtk_platform.hpp"

namespace kestrune::gtk {

namespace {

// GLib's answer in the form libcurl takes: "" for direct, the URL otherwise;
// nullopt for a kind libcurl cannot use.
std::optional<std::string> curl_proxy(std::string_view uri) {
    if (uri.starts_with("direct://")) return std::string();
    for (const std::string_view scheme : {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"})
        if (uri.starts_with(scheme)) return std::string(uri);
    // An unversioned SOCKS proxy: version 5, with the name resolved by the proxy.
    if (uri.starts_with("socks://")) return "socks5h://" + std::string(uri.substr(8));
    return std::nullopt;
}

}  // namespace

// Needs no main thread: GProxyResolver's lookup is thread-safe and blocks only its caller.
support::Result<std::string> GtkPlatform::proxy_for_url(const std::string& url) {
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    if (resolver == nullptr) return std::string();
    GError* error = nullptr;
    gchar** proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
    if (proxies == nullptr) {
        std::string text = error != nullptr ? error->message : "the proxy resolver gave no answer";
        g_clear_error(&error);
        return support::fail(text);
    }
    std::optional<std::string> chosen;
    std::string offered;  // the kinds only: a proxy URL may carry a password
    for (gchar** p = proxies; *p != nullptr && !chosen; ++p) {
        chosen = curl_proxy(*p);
        const std::string_view uri(*p);
        offered += (offered.empty() ? "" : ", ") + std::string(uri.substr(0, uri.find(':')));
    }
    g_strfreev(proxies);
    if (!chosen) return support::fail("no usable proxy (offered: " + offered + ")");
    return *chosen;
}

}  // namespace kestrune::gtk
