// Process entry: builds the Linux window shell and runs the application on it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/lifecycle.hpp"
#include "platform/gtk/make_platform.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // The shell lives as long as the process: worker threads are never
    // joined and may still call into it while the process ends.
    auto* platform = kestrune::gtk::make_gtk_platform(args).release();
#ifdef KESTRUNE_VERSION_OVERRIDE
    const int code = kestrune::app::run_application(*platform, std::move(args), std::string(KESTRUNE_VERSION_OVERRIDE));
#else
    const int code = kestrune::app::run_application(*platform, std::move(args));
#endif
    std::fflush(nullptr);
    std::_Exit(code);
}
