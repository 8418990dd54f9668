// Where the WebView2 Runtime cannot be had, each window says so natively:
// the program needs the Microsoft Edge WebView2 Runtime to show its pages,
// and a button opens Microsoft's download page in the browser. The log says
// it once. Everything that needs no page (the tray, quitting, the second
// start, the shortcut) goes on as before.
#include "support/utf16_windows.hpp"
#include "windows/web_shell.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

constexpr const char* download_page = "https://developer.microsoft.com/microsoft-edge/webview2/";
constexpr int download_button_id = 1;

HFONT message_font() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) == 0) return nullptr;
    metrics.lfMessageFont.lfHeight = metrics.lfMessageFont.lfHeight * 4 / 3;  // a little larger than dialogs' text
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

void WinPlatform::web_runtime_missing(const std::string& reason) {
    if (!web_ || web_->runtime == WebShell::Runtime::Missing) return;
    web_->runtime = WebShell::Runtime::Missing;
    web_->environment.reset();
    log("web: the WebView2 Runtime is not available (" + reason + ")");
    for (const auto& [label, view] : web_->views) show_runtime_notice(*view);
}

void WinPlatform::show_runtime_notice(WebView& view) {
    if (!view.host || view.notice) return;
    if (!web_->notice_font) web_->notice_font.reset(message_font());
    const std::wstring sentence =
        support::utf8_to_wide(config_.product_name +
                              " needs the Microsoft Edge WebView2 Runtime to show its pages.\r\n"
                              "Install it from Microsoft, then quit " +
                              config_.product_name + " from its tray icon and start it again.");
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    view.notice.reset(::CreateWindowExW(0, L"STATIC", sentence.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0, 0, 0,
                                        view.host.get(), nullptr, instance, nullptr));
    view.download_button.reset(::CreateWindowExW(
        0, L"BUTTON", L"Get the WebView2 Runtime", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
        view.host.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(download_button_id)), instance, nullptr));
    if (web_->notice_font) {
        const auto font = reinterpret_cast<WPARAM>(web_->notice_font.get());
        if (view.notice) ::SendMessageW(view.notice.get(), WM_SETFONT, font, FALSE);
        if (view.download_button) ::SendMessageW(view.download_button.get(), WM_SETFONT, font, FALSE);
    }
    layout_web_host(view);
}

void WinPlatform::open_runtime_download(WebView& view) {
    if (auto opened = open_with_system(download_page); !opened)
        log("web: Microsoft's download page for the WebView2 Runtime could not be opened in window \"" + view.label +
            "\" (" + opened.error() + ")");
}

}  // namespace kestrune::windows
