// The user's proxy settings for a URL: the manual proxy and its bypass list,
// and where a proxy script or auto-detection is set, what WinHTTP's proxy
// resolution gives for the URL. A script or a detection that fails falls back
// to the manual settings, as the system's browsers do.
#include <windows.h>

#include <winhttp.h>

#include "support/url.hpp"
#include "support/utf16_windows.hpp"
#include "windows/proxy_list.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

// The strings WinHTTP hands out, given back with GlobalFree.
struct GlobalText {
    LPWSTR text = nullptr;
    GlobalText() = default;
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;
    ~GlobalText() {
        if (text != nullptr) ::GlobalFree(text);
    }
    std::string utf8() const { return text == nullptr ? std::string() : support::wide_to_utf8(text); }
};

inline BOOL close_internet(HINTERNET handle) { return ::WinHttpCloseHandle(handle); }
using UniqueInternet = Owned<HINTERNET, close_internet>;

// The proxy the script or the detection names; none when it could not answer.
std::optional<std::string> resolved_proxy(const std::string& url, const ProxyTarget& target, bool auto_detect,
                                          const std::wstring& script_url) {
    const UniqueInternet session(
        ::WinHttpOpen(L"Kestrune", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return std::nullopt;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (auto_detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!script_url.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script_url.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const std::wstring wide_url = support::utf8_to_wide(url);
    if (!::WinHttpGetProxyForUrl(session.get(), wide_url.c_str(), &options, &info)) return std::nullopt;
    GlobalText proxy;
    GlobalText bypass;
    proxy.text = info.lpszProxy;
    bypass.text = info.lpszProxyBypass;
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::string();
    return proxy_for_target(proxy.utf8(), bypass.utf8(), target);
}

}  // namespace

// Any thread; blocks while a proxy script is fetched and run.
support::Result<std::string> WinPlatform::proxy_for_url(const std::string& url) {
    const auto parsed = support::parse_url(url);
    if (!parsed) return support::fail(parsed.error());
    if (!parsed->host) return std::string();
    ProxyTarget target{.scheme = parsed->scheme, .host = *parsed->host, .port = 0};
    target.port = parsed->port.value_or(parsed->scheme == "https" ? 443 : 80);

    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&settings)) {
        const DWORD error = ::GetLastError();
        return support::fail("the proxy settings could not be read (" + support::windows_error_text(error) + ")");
    }
    GlobalText script;
    GlobalText proxy;
    GlobalText bypass;
    script.text = settings.lpszAutoConfigUrl;
    proxy.text = settings.lpszProxy;
    bypass.text = settings.lpszProxyBypass;

    if (settings.fAutoDetect || script.text != nullptr) {
        const std::wstring script_url = script.text != nullptr ? script.text : L"";
        if (auto resolved = resolved_proxy(url, target, settings.fAutoDetect != FALSE, script_url))
            return std::move(*resolved);
    }
    if (proxy.text == nullptr) return std::string();
    return proxy_for_target(proxy.utf8(), bypass.utf8(), target);
}

}  // namespace kestrune::windows
