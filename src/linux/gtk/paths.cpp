// The configuration directory, the running executable and shell-open.
#include <gio/gio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "linux/gtk/gobject.hpp"
#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/shell_open.hpp"
#include "support/text.hpp"

namespace kestrune::gtk {

namespace {

// A development run (scripts/run.sh) gives the program a profile of its own by
// moving these variables, and keeps the user's values in KESTRUNE_USER_<name>
// (empty: unset). The program a link opens in, the user's browser above all,
// is started with the user's values, so that it uses the user's own profile.
constexpr std::array<const char*, 6> moved_profile_variables = {"XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_CACHE_HOME",
                                                                "XDG_STATE_HOME",  "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"};
constexpr std::string_view user_value_prefix = "KESTRUNE_USER_";

ObjectRef<GAppLaunchContext> launch_context() {
    auto context = ObjectRef<GAppLaunchContext>::adopt(g_app_launch_context_new());
    for (const char* name : moved_profile_variables) {
        const std::string kept = std::string(user_value_prefix) + name;
        const char* user_value = g_getenv(kept.c_str());
        if (user_value == nullptr) continue;
        if (*user_value != '\0')
            g_app_launch_context_setenv(context.get(), name, user_value);
        else
            g_app_launch_context_unsetenv(context.get(), name);
        g_app_launch_context_unsetenv(context.get(), kept.c_str());
    }
    return context;
}

}  // namespace

support::Status launch_default_for_uri(const std::string& uri) {
    GError* error = nullptr;
    const auto context = launch_context();
    if (!g_app_info_launch_default_for_uri(uri.c_str(), context.get(), &error)) return support::fail(take_error(error));
    return {};
}

support::Result<std::string> executable_path() {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
        return support::fail(std::string("cannot find the running program (") + support::errno_text(errno) + ")");
    // readlink cuts a long path without reporting it, so a result that fills all 4096 bytes may be
    // incomplete and is refused; 4095 bytes is the longest accepted.
    if (static_cast<std::size_t>(length) >= buffer.size()) return support::fail("the program's path is too long");
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

namespace {
// The identifier the shell is built with; used until the build has run.
constexpr const char* default_identifier = "app.kestrune.desktop";
}  // namespace

support::Result<std::filesystem::path> GtkPlatform::config_dir() {
    const char* base = g_get_user_config_dir();
    if (base == nullptr || *base == '\0') return support::fail("no per-user configuration directory");
    return std::filesystem::path(base) / (config_.identifier.empty() ? default_identifier : config_.identifier);
}

support::Status GtkPlatform::open_with_system(const std::string& url) {
    return invoke_on_main([&url] { return launch_default_for_uri(url); });
}

}  // namespace kestrune::gtk
