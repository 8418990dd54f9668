// Launch at login: an XDG autostart entry in the user's configuration folder.
#include "linux/gtk/desktop_files.hpp"
#include "linux/gtk/gtk_platform.hpp"
#include "support/desktop_entry.hpp"

namespace kestrune::gtk {

namespace {

constexpr const char* gnome_enabled_key = "X-GNOME-Autostart-enabled";

std::string autostart_path(const platform::ShellConfig& config) {
    return std::string(g_get_user_config_dir()) + "/autostart/" + desktop_file_id(config);
}

}  // namespace

support::Status GtkPlatform::enable_autostart() {
    std::vector<std::string> args;
    args.reserve(launch_args_.size());
    for (const auto& arg : launch_args_) args.push_back(support::desktop_exec_argument(arg));
    const auto exec = exec_line(args);
    if (!exec) return support::fail(exec.error());

    GKeyFile* file = g_key_file_new();
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_NAME,
                          config_.product_name.empty() ? "Kestrune" : config_.product_name.c_str());
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, exec->c_str());
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_ICON, icon_name(config_).c_str());
    g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    g_key_file_set_boolean(file, group, gnome_enabled_key, TRUE);
    const std::string text = take_string(g_key_file_to_data(file, nullptr, nullptr));
    g_key_file_free(file);

    const auto written = write_if_changed(autostart_path(config_), text);
    if (!written) return support::fail(written.error());
    return {};
}

support::Result<bool> GtkPlatform::autostart_enabled() {
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    const bool loaded = g_key_file_load_from_file(file, autostart_path(config_).c_str(), G_KEY_FILE_NONE, &error);
    if (!loaded) {
        g_key_file_free(file);
        if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            g_error_free(error);
            return false;
        }
        return support::fail(take_error(error));
    }
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    // Absent keys read as FALSE with an error, which is what "not hidden" needs.
    const bool hidden = g_key_file_get_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
    bool enabled = true;
    if (g_key_file_has_key(file, group, gnome_enabled_key, nullptr))
        enabled = g_key_file_get_boolean(file, group, gnome_enabled_key, nullptr);
    g_key_file_free(file);
    return !hidden && enabled;
}

}  // namespace kestrune::gtk
