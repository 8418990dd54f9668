// The line a window shows while this build has no web view.
#include "windows/no_pages_notice.hpp"

#include <string>

#include "support/utf16_windows.hpp"
#include "windows/dpi.hpp"
#include "windows/handles.hpp"

namespace kestrune::windows {

void paint_no_pages_notice(HWND window, HDC dc, bool dark) {
    RECT inside{};
    ::GetClientRect(window, &inside);
    const COLORREF background = dark ? RGB(0x20, 0x20, 0x20) : ::GetSysColor(COLOR_WINDOW);
    const COLORREF foreground = dark ? RGB(0xF0, 0xF0, 0xF0) : ::GetSysColor(COLOR_WINDOWTEXT);
    UniqueBitmap brush(::CreateSolidBrush(background));
    ::FillRect(dc, &inside, static_cast<HBRUSH>(brush.get()));

    // The system's message font, at the window's scale.
    const UINT dpi = ::GetDpiForWindow(window);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    UniqueBitmap font;
    if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0,
                                     dpi == 0 ? base_dpi : dpi) != FALSE)
        font.reset(::CreateFontIndirectW(&metrics.lfMessageFont));
    HGDIOBJ previous = font ? ::SelectObject(dc, font.get()) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, foreground);
    std::wstring text = support::utf8_to_wide(no_pages_text);
    ::DrawTextW(dc, text.data(), static_cast<int>(text.size()), &inside,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    if (previous != nullptr) ::SelectObject(dc, previous);
}

}  // namespace kestrune::windows
