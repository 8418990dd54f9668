// Deep links: the scheme handler registration, the links of the first start
// and the "deep-link://new-url" events for links that arrive later.
//
// Installed from a package, the program writes no handler of its own: the
// package's desktop entry serves, and a handler that an earlier portable or
// development run left in the user's applications folder (which would hide
// the package's) is removed. A portable or development run writes its handler
// there and makes it the default for the scheme.
#include <gio/gdesktopappinfo.h>
#include <glib/gstdio.h>

#include "linux/gtk/desktop_files.hpp"
#include "linux/gtk/gtk_platform.hpp"
#include "support/shell_links.hpp"

namespace kestrune::gtk {

namespace {

constexpr const char* deep_link_event = "deep-link://new-url";
constexpr const char* scheme_type_prefix = "x-scheme-handler/";

std::string user_applications_dir() { return std::string(g_get_user_data_dir()) + "/applications"; }

// The entry's Icon: the icon theme's name, or the file of a portable install
// (whose icons are in no theme folder).
std::string entry_icon(const platform::ShellConfig& config) {
    const std::string dir = portable_icons_dir();
    if (!dir.empty()) {
        GCharPtr svg(g_build_filename(dir.c_str(), "hicolor", "scalable", "apps", (icon_name(config) + ".svg").c_str(),
                                      nullptr));
        if (g_file_test(svg.get(), G_FILE_TEST_IS_REGULAR)) return svg.get();
    }
    return icon_name(config);
}

std::string handler_entry(const platform::ShellConfig& config, const std::string& exec) {
    GKeyFile* file = g_key_file_new();
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_NAME, config.product_name.c_str());
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, (exec + " %u").c_str());
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_ICON, entry_icon(config).c_str());
    g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_CATEGORIES, "Office;");
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS, window_class);
    std::string types;
    for (const auto& scheme : config.deep_link_schemes) types += scheme_type_prefix + scheme + ";";
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, types.c_str());
    g_key_file_set_boolean(file, group, written_by_program_key, TRUE);
    std::string text = take_string(g_key_file_to_data(file, nullptr, nullptr));
    g_key_file_free(file);
    return text;
}

bool is_default_handler(const std::string& type, const std::string& id) {
    auto current = ObjectRef<GAppInfo>::adopt(g_app_info_get_default_for_type(type.c_str(), FALSE));
    if (!current) return false;
    const char* current_id = g_app_info_get_id(current.get());
    return current_id != nullptr && id == current_id;
}

// Whether the entry at `path` is one the program wrote: `marked` entries
// carry the program's key, legacy ones only handle one of the schemes.
bool written_by_program(const std::string& path, const std::vector<std::string>& schemes, bool marked) {
    GKeyFile* file = g_key_file_new();
    bool ours = false;
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        const char* group = G_KEY_FILE_DESKTOP_GROUP;
        if (marked) {
            ours = g_key_file_get_boolean(file, group, written_by_program_key, nullptr);
        } else {
            gsize count = 0;
            gchar** types = g_key_file_get_string_list(file, group, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, &count, nullptr);
            for (gsize i = 0; i < count && !ours; ++i)
                for (const auto& scheme : schemes) ours = ours || scheme_type_prefix + scheme == types[i];
            g_strfreev(types);
        }
    }
    g_key_file_free(file);
    return ours;
}

// Removes the program's own entry `id` from the user's applications folder.
// A user's association with a removed legacy id is reset, so that the
// scheme's default falls back to the entries that exist.
void remove_own_entry(const std::string& id, const std::vector<std::string>& schemes, bool marked) {
    const std::string path = user_applications_dir() + "/" + id;
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS) || !written_by_program(path, schemes, marked)) return;
    std::vector<std::string> stale_defaults;
    if (!marked)
        for (const auto& scheme : schemes)
            if (is_default_handler(scheme_type_prefix + scheme, id))
                stale_defaults.push_back(scheme_type_prefix + scheme);
    if (g_unlink(path.c_str()) != 0) return;
    for (const auto& type : stale_defaults) g_app_info_reset_type_associations(type.c_str());
}

}  // namespace

void GtkPlatform::register_scheme_handler() {
    const std::string id = desktop_file_id(config_);
    const auto& schemes = config_.deep_link_schemes;
    remove_own_entry(legacy_desktop_file_id, schemes, false);
    if (packaged_entry_starts_this_program(id)) {
        remove_own_entry(id, schemes, true);
        return;
    }

    const auto exec = exec_line({});
    if (!exec) return;
    const std::string path = user_applications_dir() + "/" + id;
    const auto written = write_if_changed(path, handler_entry(config_, *exec));
    if (!written) return;

    ObjectRef<GDesktopAppInfo> info;
    for (const auto& scheme : schemes) {
        const std::string type = scheme_type_prefix + scheme;
        if (!*written && is_default_handler(type, id)) continue;
        if (!info) info = ObjectRef<GDesktopAppInfo>::adopt(g_desktop_app_info_new(id.c_str()));
        if (!info) info = ObjectRef<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_filename(path.c_str()));
        if (!info) return;
        GError* error = nullptr;
        if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), &error)) (void)take_error(error);
    }
}

support::Result<std::vector<std::string>> GtkPlatform::start_urls() {
    return support::deep_links_of_command_line(argv_, config_.deep_link_schemes);
}

void GtkPlatform::handle_cli_args(const std::vector<std::string>& args) {
    const auto links = support::deep_links_among(args, config_.deep_link_schemes);
    if (links.empty()) return;
    const std::string payload = support::deep_link_payload(links);
    // Handlers run on the main thread.
    if (is_main_thread())
        listeners_.emit(deep_link_event, payload);
    else
        gtk::post_to_main([this, payload] { listeners_.emit(deep_link_event, payload); });
}

void GtkPlatform::listen(const std::string& event, std::function<void(const std::string&)> handler) {
    listeners_.listen(event, std::move(handler));
}

}  // namespace kestrune::gtk
