// The configuration directory, the running executable and shell-open.
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/shell_open.hpp"
#include "support/text.hpp"

namespace kestrune::gtk {

// Hands URLs to the desktop's default handler and works out two paths: the running program's own
// from /proc, and the configuration folder from GLib's per-user directory plus the identifier.
// Failures come back as results with an error text. The opener runs on the calling thread, and
// open_with_system carries it to the main one.
support::Status launch_default_for_uri(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return support::fail(take_error(error));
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
