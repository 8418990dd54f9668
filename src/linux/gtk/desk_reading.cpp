// One reading of the desk for the reminders: the idle time from the same
// source the away watch would use (GNOME's idle monitor, the screensaver's
// session idle time, the X server's MIT-SCREEN-SAVER extension) and the lock
// state from the screensavers and logind's session. Nothing stays watching.
#include "linux/gtk/away_source.hpp"
#include "linux/gtk/gtk_platform.hpp"

// After the program's headers: X11 defines Status as a macro.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>

namespace kestrune::gtk {

namespace {

constexpr int reading_timeout_ms = 2000;

// A blocking call; the reply, or null.
GVariant* call_sync(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
                    GVariant* parameters, const char* reply_type) {
    if (bus == nullptr) {
        if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, name, path, interface, method, parameters, G_VARIANT_TYPE(reply_type),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, reading_timeout_ms, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return reply;
}

std::optional<std::uint64_t> read_idle_ms(const AwaySources& sources) {
    GDBusConnection* session = sources.session_bus.get();
    if (sources.idle == IdleKind::IdleMonitor) {
        if (GVariant* reply = call_sync(session, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                        "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr, "(t)")) {
            guint64 idle = 0;
            g_variant_get(reply, "(t)", &idle);
            g_variant_unref(reply);
            return idle;
        }
    }
    if (sources.idle == IdleKind::ScreenSaver) {
        if (GVariant* reply = call_sync(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                        "org.freedesktop.ScreenSaver", "GetSessionIdleTime", nullptr, "(u)")) {
            guint32 idle = 0;
            g_variant_get(reply, "(u)", &idle);
            g_variant_unref(reply);
            return idle;
        }
    }
    // The X server's own idle time, read on the main thread where the display lives.
    return invoke_on_main([]() -> std::optional<std::uint64_t> {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
        Display* x = gdk_x11_display_get_xdisplay(display);
        int event_base = 0;
        int error_base = 0;
        if (!XScreenSaverQueryExtension(x, &event_base, &error_base)) return std::nullopt;
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (info == nullptr) return std::nullopt;
        std::optional<std::uint64_t> idle;
        if (XScreenSaverQueryInfo(x, DefaultRootWindow(x), info) != 0) idle = info->idle;
        XFree(info);
        return idle;
    });
}

// Locked as far as any source knows; none when no source answers.
std::optional<bool> read_locked(const AwaySources& sources) {
    std::optional<bool> locked;
    const auto take = [&locked](GVariant* reply, const char* format) {
        if (reply == nullptr) return;
        gboolean value = FALSE;
        if (g_strcmp0(format, "(v)") == 0) {
            GVariant* inner = nullptr;
            g_variant_get(reply, "(v)", &inner);
            if (inner != nullptr && g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN)) {
                value = g_variant_get_boolean(inner);
                locked = locked.value_or(false) || value;
            }
            if (inner != nullptr) g_variant_unref(inner);
        } else {
            g_variant_get(reply, "(b)", &value);
            locked = locked.value_or(false) || value;
        }
        g_variant_unref(reply);
    };
    GDBusConnection* session = sources.session_bus.get();
    take(call_sync(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                   "org.freedesktop.ScreenSaver", "GetActive", nullptr, "(b)"),
         "(b)");
    take(call_sync(session, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "GetActive",
                   nullptr, "(b)"),
         "(b)");
    if (!sources.logind_session_path.empty())
        take(call_sync(sources.system_bus.get(), "org.freedesktop.login1", sources.logind_session_path.c_str(),
                       "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"), "(v)"),
             "(v)");
    return locked;
}

}  // namespace

support::Result<platform::DeskReading> GtkPlatform::read_desk() {
    const AwaySources sources = find_away_sources();
    const auto idle = read_idle_ms(sources);
    const auto locked = read_locked(sources);
    if (!idle && !locked) return support::fail("no idle time and no lock state to read");
    platform::DeskReading reading;
    reading.idle = std::chrono::milliseconds(idle.value_or(0));
    reading.locked = locked.value_or(false);
    return reading;
}

}  // namespace kestrune::gtk
