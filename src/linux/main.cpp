// Process entry: builds the Linux window shell and runs the application on it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assembly/lifecycle.hpp"
#include "linux/gtk/make_platform.hpp"
#include "net/http_client.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // libcurl's process-wide set-up is not thread-safe: done here, before any thread starts.
    // Without it the program still runs; the tray logs why it has no HTTP client.
    if (const auto started = kestrune::net::start_http(); !started)
        (void)std::fprintf(stderr, "kestrune: %s\n", started.error().c_str());
    // The shell lives as long as the process: worker threads are never
    // joined and may still call into it while the process ends.
    auto* platform = kestrune::gtk::make_gtk_platform(args).release();
#ifdef KESTRUNE_VERSION_OVERRIDE
    const int code = kestrune::app::run_application(*platform, std::move(args), kestrune::support::spawn_named,
                                                    std::string(KESTRUNE_VERSION_OVERRIDE));
#else
    const int code = kestrune::app::run_application(*platform, std::move(args));
#endif
    (void)std::fflush(nullptr);
    std::_Exit(code);
}
