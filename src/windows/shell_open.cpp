// Opening links with the program the system associates with them.
#include <windows.h>

#include <shellapi.h>

#include "support/shell_links.hpp"
#include "support/utf16_windows.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

constexpr const char* unopenable_text = "only web, mail and phone links are opened with the system";

}  // namespace

support::Status WinPlatform::open_with_system(const std::string& url) {
    // Only links: anything else handed to the shell could start a program or open a file.
    const auto link = support::openable_url(url);
    if (!link) return support::fail(std::string(unopenable_text));
    return invoke_on_main([target = support::utf8_to_wide(*link)]() -> support::Status {
        const auto result = reinterpret_cast<INT_PTR>(
            ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        // Values up to 32 are the failures' codes.
        if (result <= 32)
            return support::fail("the link could not be opened (" +
                                 support::windows_error_text(static_cast<unsigned long>(
                                     result == SE_ERR_NOASSOC ? ERROR_NO_ASSOCIATION : ::GetLastError())) +
                                 ")");
        return {};
    });
}

}  // namespace kestrune::windows
