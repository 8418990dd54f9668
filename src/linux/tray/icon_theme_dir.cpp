/*
 * Finds an icon folder by probing the disk for the icon's SVG in two places derived from the
 * program's path, which the one-argument form reads from the running process.
 */
#include "linux/tray/icon_theme_dir.hpp"

#include <system_error>

namespace kestrune::gtk::tray {

std::string icon_theme_dir_for(const std::filesystem::path& program, const std::string& icon_name) {
    if (icon_name.empty() || program.empty()) return "";
    const auto folder = program.parent_path();
    // For /opt/app/bin/tool the order is /opt/app/share/icons, then /opt/app/bin/share/icons; the
    // first hit wins.
    for (const auto& candidate : {folder.parent_path() / "share" / "icons", folder / "share" / "icons"}) {
        std::error_code error;
        const auto icon = candidate / "hicolor" / "scalable" / "apps" / (icon_name + ".svg");
        if (std::filesystem::is_regular_file(icon, error)) return candidate.lexically_normal().string();
    }
    return "";
}

std::string icon_theme_dir(const std::string& icon_name) {
    if (icon_name.empty()) return "";
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "";
    return icon_theme_dir_for(program, icon_name);
}

}  // namespace kestrune::gtk::tray
