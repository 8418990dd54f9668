#include "popover/config_files.hpp"

#include "app/log.hpp"
#include "app/settings_file.hpp"

namespace kestrune::popover {

std::optional<std::string> read_config_text(app::App& app, const std::string& file_name) {
    const auto dir = app.platform.config_dir();
    if (!dir) return std::nullopt;
    auto text = app::read_settings_text(*dir / file_name);
    if (text) return std::move(*text);
    if (text.error().problem == app::ReadProblem::Failed)
        app::log_line(app, "popover: could not read " + file_name + " (" + text.error().error + ")");
    return std::nullopt;
}

}  // namespace kestrune::popover
