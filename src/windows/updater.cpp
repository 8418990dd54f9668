// Updates of this copy: the Windows updater with this program's settings, and
// the setup program's request that this copy end (WM_CLOSE to the message
// window) before it replaces the program's files.
#include <windows.h>

#include "windows/setup_launch.hpp"
#include "windows/update_folder.hpp"
#include "windows/win_platform.hpp"
#include "windows/windows_updater.hpp"

namespace kestrune::windows {

namespace {

// How long a hand-over waits for the loop to end the process before it ends
// the process itself: the setup program is running and waits for it.
constexpr DWORD hand_over_grace_ms = 30'000;

}  // namespace

support::Result<std::unique_ptr<platform::UpdaterHandle>> WinPlatform::obtain_updater(
    const std::string& running_version) {
    bool registered = false;
    for (const auto& facility : facilities_)
        registered = registered || facility.kind == platform::FacilityKind::Updater;
    if (!registered) return support::fail("the updater is not part of this build");
    if (executable_.empty()) return support::fail("the program's own path is unknown");
    auto temp = user_temp_folder();
    if (!temp) return support::fail(temp.error());
    // The setup program an earlier update ran is done by now.
    remove_update_folders(*temp);

    WindowsUpdaterSettings settings;
    settings.endpoint = updater_settings_.updater_endpoint;
    settings.pubkey_base64 = updater_settings_.updater_pubkey;
    settings.ca_file = updater_settings_.updater_ca_file;
    settings.executable = executable_;
    settings.temp_root = std::move(*temp);
    settings.user_agent = config_.product_name + "-Desktop/" + running_version;
    settings.start = start_setup;
    settings.hand_over = [this] {
        log("updater: the setup program runs; Kestrune ends for it");
        exit(0);
        // The main thread ends the process; this thread only waits for that.
        ::Sleep(hand_over_grace_ms);
        log("updater: Kestrune did not end for the setup program; ending it now");
        ::ExitProcess(0);
    };
    return obtain_windows_updater(settings, running_version);
}

std::optional<LRESULT> WinPlatform::installer_message(UINT message, WPARAM wparam, LPARAM lparam) {
    (void)wparam;
    (void)lparam;
    if (message != WM_CLOSE) return std::nullopt;
    // A setup program asks this copy to end before it replaces its files.
    log("updater: the setup program asked Kestrune to end");
    exit(0);
    return 0;
}

}  // namespace kestrune::windows
