// The configuration directory: the user's roaming application data joined with the identifier.
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "support/utf16_windows.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

// The identifier the shell is built with; used until the build has run.
constexpr const char* default_identifier = "app.kestrune.desktop";

}  // namespace

support::Result<std::filesystem::path> WinPlatform::config_dir() {
    PWSTR folder = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
    if (FAILED(result) || folder == nullptr) {
        ::CoTaskMemFree(folder);
        return support::fail("no per-user application data folder (" +
                             support::windows_error_text(static_cast<unsigned long>(result)) + ")");
    }
    std::filesystem::path base(folder);
    ::CoTaskMemFree(folder);
    const std::string& identifier = config_.identifier.empty() ? std::string(default_identifier) : config_.identifier;
    return base / support::utf8_to_wide(identifier);
}

}  // namespace kestrune::windows
