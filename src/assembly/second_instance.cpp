#include "app/log.hpp"
#include "app/redact.hpp"
#include "assembly/lifecycle.hpp"
#include "bridge/activation.hpp"
#include "popover/window.hpp"
#include "support/text.hpp"

namespace kestrune::app {

bool asks_for_timer_window(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == show_timer_argument) return true;
    return false;
}

void on_second_instance(App& app, const std::vector<std::string>& argv, const std::string& /*cwd*/) {
    app.platform.handle_cli_args(argv);

    // A sign-in link can carry a one-time code: mask credential-like values
    // before the arguments reach the log.
    std::vector<std::string> masked;
    masked.reserve(argv.size());
    for (const auto& arg : argv) masked.push_back(redact_panic_message(arg));
    log_line(app, "second instance argv: " + support::list_notation(masked));

    if (asks_for_timer_window(argv)) {
        (void)popover::show_popover(app);  // already logged
        return;
    }
    bridge::activate_main_window(app);
}

}  // namespace kestrune::app
