// WebKit's sandbox for the web processes: each runs inside bubblewrap, with a
// D-Bus proxy between it and the session bus, and sees of the user's home
// only what WebKit itself binds in (its data and cache folders, fonts,
// themes); the pages need nothing more.
//
// Whether the sandbox can start here is found out once, before the first web
// process: WebKit ends the program when it cannot start either helper, and
// a sandbox whose namespaces the kernel or a security policy refuses ends
// every web process as soon as it starts. Where it cannot, the pages run as
// they would without it, and the log says why.
#include <string>

#include "linux/gtk/gtk_platform.hpp"

namespace kestrune::gtk {

namespace {

// The helpers by the paths WebKit starts them from (compiled into the library).
constexpr const char* bwrap_path = "/usr/bin/bwrap";
constexpr const char* dbus_proxy_path = "/usr/bin/xdg-dbus-proxy";
// WebKit's own switch: set (to anything but "0"), no web process is sandboxed.
constexpr const char* disable_variable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
constexpr const char* unconfined_message = "web: pages run without the sandbox (";

bool runnable(const char* path) {
    return g_file_test(path, G_FILE_TEST_IS_EXECUTABLE) && !g_file_test(path, G_FILE_TEST_IS_DIR);
}

}  // namespace

std::optional<std::string> web_sandbox_refusal() {
    if (const char* value = g_getenv(disable_variable); value != nullptr && std::string(value) != "0")
        return std::string(disable_variable) + " is set";
    for (const char* helper : {bwrap_path, dbus_proxy_path})
        if (!runnable(helper)) return std::string("no program ") + helper;

    // The namespaces WebKit asks for around a web process (a new user
    // namespace too, implicitly, when not run as root), around a program
    // known to be there.
    const gchar* argv[] = {
        bwrap_path,      "--ro-bind",         "/",        "/",         "--unshare-pid", "--unshare-uts",
        "--unshare-net", "--die-with-parent", bwrap_path, "--version", nullptr};
    gchar* said_text = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                      nullptr, &said_text, &wait_status, &error))
        return "bwrap could not be started: " + take_error(error);
    const std::string said = take_string(said_text);
    if (g_spawn_check_wait_status(wait_status, &error)) return std::nullopt;
    // bwrap's first line says what it was refused.
    const std::string failure = take_error(error);
    const std::string first_line = said.substr(0, said.find('\n'));
    return first_line.empty() ? "bwrap failed: " + failure : first_line;
}

void GtkPlatform::confine_web_processes(WebKitWebContext* context) {
    if (!web_sandbox_) {
        const auto refusal = web_sandbox_refusal();
        web_sandbox_ = !refusal;
        if (refusal && hooks_.log) hooks_.log(unconfined_message + *refusal + ")");
    }
    if (*web_sandbox_) webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace kestrune::gtk
