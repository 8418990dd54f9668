#include "app/autostart.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace kestrune::app {

bool started_at_login(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), autostart_argument) != args.end();
}

void register_launch_at_login_once(App& app) {
    namespace fs = std::filesystem;
    const auto dir = app.platform.config_dir();
    if (!dir) return;
    const fs::path marker = *dir / autostart_marker_file;
    std::error_code error;
    // Any entry of that name counts (a directory too). Only an entry that is
    // known to exist counts: when the check itself fails, the marker counts as
    // absent, so registration and the marker are tried again.
    const auto status = fs::symlink_status(marker, error);
    if (!error && status.type() != fs::file_type::not_found) return;

    (void)app.platform.enable_autostart();  // success and failure lead to the same marker

    fs::create_directories(*dir, error);
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << '1';
}

}  // namespace kestrune::app
