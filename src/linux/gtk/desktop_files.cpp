#include "linux/gtk/desktop_files.hpp"

#include <glib/gstdio.h>

#include <cstdlib>
#include <memory>

#include "linux/gtk/gobject.hpp"
#include "linux/gtk/gtk_platform.hpp"
#include "support/desktop_entry.hpp"

namespace kestrune::gtk {

namespace {

// The target of every symbolic link in `path`, or empty when it does not exist.
std::string resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The program an entry's Exec starts, found as the desktop would (PATH for a bare name).
std::string exec_program(GKeyFile* file) {
    GCharPtr exec(g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
    if (!exec) return {};
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(exec.get(), nullptr, &argv, nullptr)) return {};
    std::string program = argv[0] ? argv[0] : "";
    g_strfreev(argv);
    if (program.empty()) return {};
    if (program.find('/') == std::string::npos) {
        GCharPtr found(g_find_program_in_path(program.c_str()));
        return found ? resolved(found.get()) : std::string();
    }
    return resolved(program);
}

}  // namespace

std::string desktop_file_id(const platform::ShellConfig& config) { return config.identifier + ".desktop"; }

std::string icon_name(const platform::ShellConfig& config) { return config.identifier; }

support::Result<std::string> exec_line(const std::vector<std::string>& args) {
    const auto exe = executable_path();
    if (!exe) return support::fail(exe.error());
    std::string line = support::desktop_exec_argument(*exe);
    for (const auto& arg : args) line += " " + arg;
    return line;
}

support::Result<bool> write_if_changed(const std::string& path, const std::string& content) {
    gchar* existing = nullptr;
    gsize length = 0;
    if (g_file_get_contents(path.c_str(), &existing, &length, nullptr)) {
        const bool same = std::string(existing, length) == content;
        g_free(existing);
        if (same) return false;
    }
    GCharPtr dir(g_path_get_dirname(path.c_str()));
    if (g_mkdir_with_parents(dir.get(), 0700) != 0) return support::fail("cannot create " + std::string(dir.get()));
    GError* error = nullptr;
    if (!g_file_set_contents(path.c_str(), content.c_str(), static_cast<gssize>(content.size()), &error))
        return support::fail(take_error(error));
    return true;
}

bool packaged_entry_starts_this_program(const std::string& id) {
    const auto exe = executable_path();
    if (!exe) return false;
    const std::string self = resolved(*exe);
    if (self.empty()) return false;
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
        GCharPtr path(g_build_filename(*dir, "applications", id.c_str(), nullptr));
        GKeyFile* file = g_key_file_new();
        const bool loaded = g_key_file_load_from_file(file, path.get(), G_KEY_FILE_NONE, nullptr);
        const std::string program = loaded ? exec_program(file) : std::string();
        g_key_file_free(file);
        // The first folder that has the entry is the one the desktop uses.
        if (loaded) return program == self;
    }
    return false;
}

std::string portable_icons_dir() {
    const auto exe = executable_path();
    if (!exe) return {};
    GCharPtr bin(g_path_get_dirname(exe->c_str()));
    GCharPtr top(g_path_get_dirname(bin.get()));
    GCharPtr icons(g_build_filename(top.get(), "share", "icons", nullptr));
    return g_file_test(icons.get(), G_FILE_TEST_IS_DIR) ? std::string(icons.get()) : std::string();
}

}  // namespace kestrune::gtk
