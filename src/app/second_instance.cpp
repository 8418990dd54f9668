#include "app/lifecycle.hpp"
#include "app/log.hpp"
#include "app/redact.hpp"
#include "bridge/activation.hpp"
#include "support/text.hpp"

namespace kestrune::app {

void on_second_instance(App& app, const std::vector<std::string>& argv, const std::string& /*cwd*/) {
    app.platform.handle_cli_args(argv);

    // A sign-in link can carry a one-time code: mask credential-like values
    // before the arguments reach the log.
    std::vector<std::string> masked;
    masked.reserve(argv.size());
    for (const auto& arg : argv) masked.push_back(redact_panic_message(arg));
    log_line(app, "second instance argv: " + support::list_notation(masked));

    bridge::activate_main_window(app);
}

}  // namespace kestrune::app
