#include "assembly/browser_args.hpp"

#include <cstdlib>
#include <cstring>

#include "support/libc.hpp"
#include "support/text.hpp"

namespace kestrune::app {

// Existing arguments are kept: "--foo" becomes "--foo --disable-gpu", and a value that already
// contains the switch comes back as it is, so a second run adds nothing.
std::string browser_arguments_with_disable_gpu(const std::optional<std::string>& current) {
    if (!current) return disable_gpu_argument;
    if (current->find(disable_gpu_argument) != std::string::npos) return *current;
    return current->empty() ? std::string(disable_gpu_argument) : *current + " " + disable_gpu_argument;
}

support::Status apply_browser_arguments() {
    std::optional<std::string> current;
    if (const char* value = std::getenv(browser_arguments_variable); value != nullptr && support::is_valid_utf8(value))
        current = value;
    const std::string next = browser_arguments_with_disable_gpu(current);
    if (current && *current == next) return {};
    // Runs first in run_application, before the program starts any thread.
    // On Windows this is the variable the webview runtime reads.
    if (auto set = support::set_environment(browser_arguments_variable, next); !set)
        return support::fail(std::string("cannot set ") + browser_arguments_variable + " (" + set.error() + ")");
    return {};
}

}  // namespace kestrune::app
