// Deep links: the scheme handler registration (a desktop entry in the user's
// applications folder, made the default handler), the links of the first
// start and the "deep-link://new-url" events for links that arrive later.
#include <gio/gdesktopappinfo.h>

#include "platform/gtk/desktop_files.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "support/shell_links.hpp"

namespace kestrune::gtk {

namespace {

constexpr const char* deep_link_event = "deep-link://new-url";
constexpr const char* scheme_type_prefix = "x-scheme-handler/";
constexpr const char* icon_name = "kestrune-desktop";

// Builds the entry's text in memory; nothing touches the disk here. The same config and exec give
// the same text, which lets write_if_changed skip the write on later starts.
std::string handler_entry(const platform::ShellConfig& config, const std::string& exec) {
    GKeyFile* file = g_key_file_new();
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_NAME, config.product_name.c_str());
    // The launcher replaces %u with a single URL, so a clicked link arrives as an ordinary
    // argument that start_urls or handle_cli_args picks out.
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, (exec + " %u").c_str());
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_ICON, icon_name);
    g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_CATEGORIES, "Office;");
    std::string types;
    // Each scheme ends with its own semicolon: "a" and "b" give
    // "x-scheme-handler/a;x-scheme-handler/b;".
    for (const auto& scheme : config.deep_link_schemes) types += scheme_type_prefix + scheme + ";";
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, types.c_str());
    std::string text = take_string(g_key_file_to_data(file, nullptr, nullptr));
    g_key_file_free(file);
    return text;
}

// No default program, or one without an id, counts as not ours, so the caller registers again.
bool is_default_handler(const std::string& type) {
    auto current = ObjectRef<GAppInfo>::adopt(g_app_info_get_default_for_type(type.c_str(), FALSE));
    if (!current) return false;
    const char* id = g_app_info_get_id(current.get());
    return id != nullptr && std::string(id) == desktop_entry_id;
}

}  // namespace

// Failures end this quietly: the caller gets no status, and links simply stay with whatever
// handled them before.
void GtkPlatform::register_scheme_handler() {
    const auto exec = exec_line({});
    if (!exec) return;
    const std::string path = std::string(g_get_user_data_dir()) + "/applications/" + desktop_entry_id;
    const auto written = write_if_changed(path, handler_entry(config_, *exec));
    if (!written) return;

    ObjectRef<GDesktopAppInfo> info;
    for (const auto& scheme : config_.deep_link_schemes) {
        const std::string type = scheme_type_prefix + scheme;
        // A freshly written entry is registered for all schemes. An unchanged one is registered
        // only where another program, or none, is the default.
        if (!*written && is_default_handler(type)) continue;
        // Loaded at most once, and only when a scheme needs it. If GIO does not find the entry by
        // its id, it is read from its path.
        if (!info) info = ObjectRef<GDesktopAppInfo>::adopt(g_desktop_app_info_new(desktop_entry_id));
        if (!info) info = ObjectRef<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_filename(path.c_str()));
        if (!info) return;
        GError* error = nullptr;
        // An error for one scheme is dropped, so the remaining schemes still get their turn.
        if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), &error)) (void)take_error(error);
    }
}

// An empty argv_ gives the empty range end() to end(), because begin() + 1 would step past the
// end.
platform::Result<std::vector<std::string>> GtkPlatform::start_urls() {
    // The program's own path is no link.
    const std::vector<std::string> args(argv_.size() > 1 ? argv_.begin() + 1 : argv_.end(), argv_.end());
    return support::deep_links_among(args, config_.deep_link_schemes);
}

void GtkPlatform::handle_cli_args(const std::vector<std::string>& args) {
    const auto links = support::deep_links_among(args, config_.deep_link_schemes);
    if (links.empty()) return;
    // Arguments may hold bytes that are not UTF-8, on which a plain dump would throw; the replace
    // handler substitutes them instead.
    const std::string payload = nlohmann::json(links).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // On the main thread the handlers have run when this returns. From a worker they run later, so
    // the lambda keeps its own copy of the payload.
    if (is_main_thread())
        emit(deep_link_event, payload);
    else
        gtk::post_to_main([this, payload] { emit(deep_link_event, payload); });
}

void GtkPlatform::listen(const std::string& event, std::function<void(const std::string&)> handler) {
    std::lock_guard lock(listeners_mutex_);
    listeners_[event].push_back(std::move(handler));
}

void GtkPlatform::emit(const std::string& event, const std::string& payload) {
    std::vector<std::function<void(const std::string&)>> handlers;
    {
        // The handlers are copied under the lock and called without it, so a handler may itself
        // call listen. One added that way first hears the next event.
        std::lock_guard lock(listeners_mutex_);
        if (const auto it = listeners_.find(event); it != listeners_.end()) handlers = it->second;
    }
    for (const auto& handler : handlers) handler(payload);
}

}  // namespace kestrune::gtk
