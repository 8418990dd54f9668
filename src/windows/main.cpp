// Process entry: builds the Windows window shell and runs the application on it.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assembly/lifecycle.hpp"
#include "net/http_client.hpp"
#include "support/utf16_windows.hpp"
#include "windows/make_platform.hpp"

namespace {

// The command line as UTF-8 arguments: converted from UTF-16 here, once.
std::vector<std::string> utf8_arguments() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (wide == nullptr) return args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(kestrune::support::wide_to_utf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::vector<std::string> args = utf8_arguments();
    if (args.empty()) args.emplace_back("kestrune");
    // libcurl's process-wide set-up is not thread-safe: done here, before any thread starts.
    if (const auto started = kestrune::net::start_http(); !started)
        (void)std::fprintf(stderr, "kestrune: %s\n", started.error().c_str());
    // The shell lives as long as the process: worker threads are never
    // joined and may still call into it while the process ends.
    auto* platform = kestrune::windows::make_win_platform(args).release();
#ifdef KESTRUNE_VERSION_OVERRIDE
    const int code = kestrune::app::run_application(*platform, std::move(args), kestrune::support::spawn_named,
                                                    std::string(KESTRUNE_VERSION_OVERRIDE));
#else
    const int code = kestrune::app::run_application(*platform, std::move(args));
#endif
    (void)std::fflush(nullptr);
    std::_Exit(code);
}
