// A stand-in for the running program in the wine end-to-end tests of the
// setup program and the updater, where the program's own tray and dialogs are
// not needed to see what the installer and the updater do:
//
//   update_driver.exe hold
//       holds the program's session mutex and its message window, as a running
//       Kestrune does, until a setup program asks it to end (WM_CLOSE): prints
//       "running", then "asked to end", and ends with 0.
//   update_driver.exe update <installed kestrune.exe>
//       the same, and meanwhile runs the Windows updater of this build's
//       configuration for that installed copy, as the update flow does: check,
//       then download, verify and hand over to the setup program. Prints
//       "available <version>", then "handed over" and ends with 0 as the
//       program's exit would; or "install failed (<text>)" and keeps running
//       until asked to end; or "check failed (<text>)" / "no update" and ends
//       with 3.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "app/config.hpp"
#include "net/http_client.hpp"
#include "support/utf16_windows.hpp"
#include "windows/handles.hpp"
#include "windows/setup_launch.hpp"
#include "windows/update_folder.hpp"
#include "windows/windows_updater.hpp"

namespace {

using namespace kestrune;

void say(const std::string& line) {
    (void)std::printf("%s\n", line.c_str());
    (void)std::fflush(stdout);
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        say("asked to end");
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

int run_update(const app::Config& config, const std::filesystem::path& installed) {
    auto temp = windows::user_temp_folder();
    if (!temp) {
        say("check failed (" + temp.error() + ")");
        return 3;
    }
    windows::WindowsUpdaterSettings settings;
    settings.endpoint = config.updater_endpoint;
    settings.pubkey_base64 = config.updater_pubkey;
    settings.ca_file = config.updater_ca_file;
    settings.executable = installed;
    settings.temp_root = *temp;
    settings.user_agent = "Kestrune-Desktop/" + config.version;
    settings.start = windows::start_setup;
    settings.hand_over = [] {
        say("handed over");
        std::_Exit(0);
    };
    auto updater = windows::obtain_windows_updater(settings, config.version);
    if (!updater) {
        say("not configured (" + updater.error() + ")");
        return 3;
    }
    const auto checked = (*updater)->check();
    if (!checked) {
        say("check failed (" + checked.error() + ")");
        return 3;
    }
    if (!*checked) {
        say("no update");
        return 3;
    }
    say("available " + (*checked)->version);
    if (auto installed_update = (*updater)->download_and_install(**checked); !installed_update) {
        say("install failed (" + installed_update.error() + ")");
        return -1;  // like the program, it keeps running
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::string mode = argc > 1 ? support::wide_to_utf8(argv[1]) : "";
    if (mode != "hold" && !(mode == "update" && argc > 2)) {
        (void)std::fprintf(stderr, "usage: update_driver.exe hold | update <installed kestrune.exe>\n");
        return 2;
    }
    const auto config = app::build_config();
    const std::wstring identifier = support::utf8_to_wide(config.identifier);
    const windows::UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, (L"Local\\" + identifier).c_str()));
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        say("another copy is running");
        return 4;
    }
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"KestruneMessageWindow";
    (void)::RegisterClassExW(&window_class);
    const windows::UniqueWindow window(::CreateWindowExW(0, window_class.lpszClassName, identifier.c_str(), 0, 0, 0, 0,
                                                         0, HWND_MESSAGE, nullptr, window_class.hInstance, nullptr));
    if (!window) {
        say("no message window");
        return 4;
    }

    if (mode == "update") {
        (void)net::start_http();
        const std::filesystem::path installed(argv[2]);
        std::thread([&config, installed] {
            const int code = run_update(config, installed);
            if (code >= 0) std::_Exit(code);
        }).detach();
    }
    say("running");
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
