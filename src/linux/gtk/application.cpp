// The application and its loop: single instance through GtkApplication,
// the first start's windows and set-up, second starts, exit and restart.
#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "linux/gtk/connectivity.hpp"
#include "linux/gtk/desktop_files.hpp"
#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/make_platform.hpp"
#include "support/shell_links.hpp"
#include "support/text.hpp"

namespace kestrune::gtk {

namespace {

// Follows "error while building Kestrune: ", as one sentence.
std::string no_display_message() {
    const char* display = g_getenv("DISPLAY");
    const std::string where =
        display != nullptr && *display != '\0' ? std::string("DISPLAY=") + display : std::string("DISPLAY is not set");
    return "no X11 display could be opened (" + where + "); start Kestrune from a graphical session.";
}

std::vector<char*> c_argv(std::vector<std::string>& args) {
    std::vector<char*> out;
    out.reserve(args.size() + 1);
    for (auto& arg : args) out.push_back(arg.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::unique_ptr<platform::Platform> make_gtk_platform(std::vector<std::string> argv) {
    return std::make_unique<GtkPlatform>(std::move(argv));
}

GtkPlatform::GtkPlatform(std::vector<std::string> argv) : argv_(std::move(argv)) {}

GtkPlatform::~GtkPlatform() {
    if (save_timer_ != 0) g_source_remove(save_timer_);
    if (deferred_timer_ != 0) g_source_remove(deferred_timer_);
}

void GtkPlatform::register_facility(const platform::FacilitySettings& settings) {
    facilities_.push_back(settings);
    if (settings.kind == platform::FacilityKind::WindowState) skip_initial_restore_ = settings.skip_initial_restore;
    if (settings.kind == platform::FacilityKind::Autostart) launch_args_ = settings.launch_args;
    if (settings.kind == platform::FacilityKind::Updater) updater_settings_ = settings;
}

void GtkPlatform::set_hooks(platform::Hooks hooks) { hooks_ = std::move(hooks); }

support::Status GtkPlatform::build(const platform::ShellConfig& config) {
    config_ = config;
    mark_main_thread();
    executable_ = executable_path().value_or("/proc/self/exe");

    // Some GPU drivers show blank webviews with the DMA-BUF renderer.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // The pages' garbage collector marks on at most two threads (the web
    // processes inherit this). By default it takes one per core, up to eight,
    // and wakes them all several times for every small collection, even in a
    // hidden page: in the tray, most of the web process's wake-ups.
    g_setenv("JSC_numberOfGCMarkers", "2", FALSE);
    // The timer window is placed by position and the shortcut is grabbed:
    // both need X11 (XWayland on Wayland sessions).
    gdk_set_allowed_backends("x11");
    // The windows' WM_CLASS, which the desktop entries' StartupWMClass names,
    // whatever the executable is called.
    g_set_prgname(window_class_name);
    // What notifications name as their sender.
    if (!config.product_name.empty()) g_set_application_name(config.product_name.c_str());
    gdk_set_program_class(window_class);
    if (!gtk_init_check(nullptr, nullptr)) return support::fail(no_display_message());

    application_ = ObjectRef<GtkApplication>::adopt(
        gtk_application_new(config.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    if (!application_) return support::fail("the application id \"" + config.identifier + "\" was refused");

    connect<void(GApplication*)>(application_.get(), "startup", [this](GApplication* application) {
        // The program lives in the tray: closing windows never ends it by itself.
        g_application_hold(application);
        install_zoom_accelerators();
    });
    connect<int(GApplication*, GApplicationCommandLine*)>(
        application_.get(), "command-line",
        [this](GApplication*, GApplicationCommandLine* command_line) { return on_command_line(command_line); });
    return {};
}

int GtkPlatform::run() {
    if (!application_) return 1;
    auto args = c_argv(argv_);
    const int status =
        g_application_run(G_APPLICATION(application_.get()), static_cast<int>(argv_.size()), args.data());
    // From here no GTK work runs any more: workers' calls fail instead of running on their own threads.
    mark_main_loop_ended();
    // A second start ends here with the running instance's answer.
    if (!primary_started_) return status;
    return exit_code_;
}

int GtkPlatform::on_command_line(GApplicationCommandLine* command_line) {
    if (!primary_started_ && !g_application_command_line_get_is_remote(command_line)) {
        start_primary();
        return 0;
    }
    // A later start of the program: its arguments come here, and it ends
    // with status 0 without opening anything.
    int argc = 0;
    gchar** raw = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) args.emplace_back(raw[i] ? raw[i] : "");
    g_strfreev(raw);
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    // The launcher's start-up notification id: the window this start brings
    // up is presented with it, so the window manager gives it focus.
    const gchar* startup_id = g_application_command_line_getenv(command_line, "DESKTOP_STARTUP_ID");
    pending_startup_id_ = startup_id ? startup_id : "";
    if (hooks_.second_instance) hooks_.second_instance(args, cwd ? cwd : "");
    pending_startup_id_.clear();
    return 0;
}

void GtkPlatform::start_primary() {
    primary_started_ = true;
    tray_ = std::make_unique<GtkTray>();
    create_windows();
    if (hooks_.run_event) (void)hooks_.run_event({platform::RunEventKind::Ready, std::nullopt});
    if (hooks_.setup) hooks_.setup();
    remove_previous_install_later();
    // Ended by the session (log-out) or from a terminal: quit as the tray's
    // quit item does, so the window state is saved and the tray icon leaves.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(
            signal,
            [](gpointer data) -> gboolean {
                static_cast<GtkPlatform*>(data)->exit(0);
                return G_SOURCE_CONTINUE;
            },
            this);
    for (const auto& facility : facilities_)
        if (facility.kind == platform::FacilityKind::DeepLink) {
            gtk::post_to_main([this] { register_scheme_handler(); });
            break;
        }
}

void GtkPlatform::on_last_window_gone() {
    if (exiting_) return;
    const auto reply = hooks_.run_event ? hooks_.run_event({platform::RunEventKind::ExitRequested, std::nullopt})
                                        : platform::RunEventReply::Proceed;
    if (reply == platform::RunEventReply::PreventExit) return;
    finish_exit(0);
}

void GtkPlatform::exit(int code) {
    auto work = [this, code] {
        if (exiting_) return;
        const auto reply = hooks_.run_event ? hooks_.run_event({platform::RunEventKind::ExitRequested, code})
                                            : platform::RunEventReply::Proceed;
        if (reply == platform::RunEventReply::PreventExit) return;
        finish_exit(code);
    };
    if (is_main_thread())
        work();
    else
        gtk::post_to_main(std::move(work));
}

void GtkPlatform::finish_exit(int code) {
    exiting_ = true;
    exit_code_ = code;
    if (hooks_.run_event) (void)hooks_.run_event({platform::RunEventKind::Exit, std::nullopt});
    if (tray_) tray_->hide_all();
    if (portal_shortcuts_) portal_shortcuts_->close_all();
    save_window_state();
    if (application_) g_application_quit(G_APPLICATION(application_.get()));
}

support::Status GtkPlatform::restart() {
    return invoke_on_main([this]() -> support::Status {
        save_window_state();
        if (tray_) tray_->hide_all();
        // Leave the session bus first, so the new process becomes the running
        // instance instead of handing its arguments to this one.
        if (application_)
            if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_.get())))
                (void)g_dbus_connection_close_sync(bus, nullptr, nullptr);
        // The path the program was started from, not /proc/self/exe: after an
        // update that path holds the new version. Deep links and "--autostart"
        // belonged to the first start only.
        std::vector<std::string> kept = support::restart_arguments(argv_, config_.deep_link_schemes);
        if (!argv_.empty()) kept.insert(kept.begin(), argv_.front());
        auto args = c_argv(kept);
        ::execv(executable_.c_str(), args.data());
        return support::fail(std::string("the program could not be started anew (") + support::errno_text(errno) + ")");
    });
}

void GtkPlatform::post_to_main(std::function<void()> fn) { gtk::post_to_main(std::move(fn)); }

bool GtkPlatform::on_main_thread() { return is_main_thread(); }

}  // namespace kestrune::gtk
