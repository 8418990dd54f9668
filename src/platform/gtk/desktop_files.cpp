/*
 * Builds the command line for a desktop entry and puts finished entries on disk. A caller places
 * the result of exec_line in its entry text, then passes the whole text to write_if_changed, whose
 * bool says whether the disk changed.
 */
#include "platform/gtk/desktop_files.hpp"

#include <glib/gstdio.h>

#include "platform/gtk/gobject.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "support/desktop_entry.hpp"

namespace kestrune::gtk {

platform::Result<std::string> exec_line(const std::vector<std::string>& args) {
    const auto exe = executable_path();
    if (!exe) return platform::fail(exe.error());
    std::string line = support::desktop_exec_argument(*exe);
    // Arguments are appended as they are, so they must already be fit for an Exec line.
    for (const auto& arg : args) line += " " + arg;
    return line;
}

platform::Result<bool> write_if_changed(const std::string& path, const std::string& content) {
    gchar* existing = nullptr;
    gsize length = 0;
    // A missing or unreadable file is no error here; it leads on to the write.
    if (g_file_get_contents(path.c_str(), &existing, &length, nullptr)) {
        const bool same = std::string(existing, length) == content;
        g_free(existing);
        if (same) return false;
    }
    GCharPtr dir(g_path_get_dirname(path.c_str()));
    if (g_mkdir_with_parents(dir.get(), 0700) != 0) return platform::fail("cannot create " + std::string(dir.get()));
    GError* error = nullptr;
    if (!g_file_set_contents(path.c_str(), content.c_str(), static_cast<gssize>(content.size()), &error))
        return platform::fail(take_error(error));
    return true;
}

}  // namespace kestrune::gtk
