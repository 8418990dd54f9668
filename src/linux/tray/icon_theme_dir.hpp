// Where a panel finds the program's own themed tray icon: the folder handed
// to it as the item's IconThemePath.
#pragma once

#include <filesystem>
#include <string>

namespace kestrune::gtk::tray {

// The icon folder (one holding "hicolor/scalable/apps/<name>.svg") that comes
// with the running program: share/icons beside its bin folder (a package or
// the portable folder), else share/icons beside the program itself (the build
// tree). "" when the name is empty or neither has the icon.
std::string icon_theme_dir(const std::string& icon_name);

// The same search from a given program path, for tests.
std::string icon_theme_dir_for(const std::filesystem::path& program, const std::string& icon_name);

}  // namespace kestrune::gtk::tray
