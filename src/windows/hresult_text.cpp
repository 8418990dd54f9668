#include "windows/hresult_text.hpp"

#include <cctype>
#include <cstdio>

#include "support/utf16_windows.hpp"

namespace kestrune::windows {

std::string hresult_text(HRESULT result) {
    // A Win32 error wrapped in an HRESULT reads best as the error itself.
    const auto code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? static_cast<unsigned long>(HRESULT_CODE(result))
                                                                 : static_cast<unsigned long>(result);
    std::string text = support::windows_error_text(code);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    char hex[16];
    (void)std::snprintf(hex, sizeof(hex), "0x%08lX", static_cast<unsigned long>(result));
    return text + ", " + hex;
}

}  // namespace kestrune::windows
