#include "linux/gtk/away_source.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

namespace kestrune::gtk {

namespace {

constexpr const char* monitor_name = "org.gnome.Mutter.IdleMonitor";
constexpr const char* monitor_path = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* monitor_interface = "org.gnome.Mutter.IdleMonitor";
constexpr const char* screensaver_name = "org.freedesktop.ScreenSaver";
constexpr const char* screensaver_path = "/org/freedesktop/ScreenSaver";
constexpr const char* gnome_screensaver_name = "org.gnome.ScreenSaver";
constexpr const char* gnome_screensaver_path = "/org/gnome/ScreenSaver";
constexpr const char* logind_name = "org.freedesktop.login1";
constexpr const char* logind_path = "/org/freedesktop/login1";
constexpr const char* logind_manager = "org.freedesktop.login1.Manager";
constexpr const char* logind_session = "org.freedesktop.login1.Session";
constexpr int find_timeout_ms = 2000;
// While the user is away, how often a polled idle time is read to notice input again.
constexpr std::uint64_t away_sample_ms = 1000;
// How long a locker has to confirm logind's Lock (LockedHint, the screensaver)
// before the lock counts as ended by the next input.
constexpr guint lock_confirm_ms = 3000;
constexpr const char* inhibitor_who = "Kestrune";
constexpr const char* inhibitor_why = "Notes when the computer goes to sleep while a timer runs";

std::int64_t now_ms() { return g_get_real_time() / 1000; }

// A blocking call on a worker thread; the reply, or null.
GVariant* call_sync(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
                    GVariant* parameters, const char* reply_type) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, name, path, interface, method, parameters, G_VARIANT_TYPE(reply_type),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, find_timeout_ms, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return reply;
}

std::string logind_session_path(GDBusConnection* system) {
    std::string path;
    GVariant* reply = call_sync(system, logind_name, logind_path, logind_manager, "GetSessionByPID",
                                g_variant_new("(u)", static_cast<guint32>(::getpid())), "(o)");
    if (reply == nullptr) {
        if (const char* id = g_getenv("XDG_SESSION_ID"); id != nullptr && *id != '\0')
            reply = call_sync(system, logind_name, logind_path, logind_manager, "GetSession", g_variant_new("(s)", id),
                              "(o)");
    }
    if (reply != nullptr) {
        const char* object = nullptr;
        g_variant_get(reply, "(&o)", &object);
        path = object;
        g_variant_unref(reply);
    }
    return path;
}

// Carries a weak reference to the watch through a GLib callback.
struct Weak {
    std::weak_ptr<AwayWatch> watch;
};

struct CallReply {
    std::weak_ptr<AwayWatch> watch;
    std::function<void(AwayWatch&, GVariant*)> answered;  // the reply, or null when the call failed
};

void call_async(const std::shared_ptr<AwayWatch>& watch, GDBusConnection* bus, const char* name, const char* path,
                const char* interface, const char* method, GVariant* parameters, const char* reply_type,
                std::function<void(AwayWatch&, GVariant*)> answered) {
    auto* reply = new CallReply{watch, std::move(answered)};
    g_dbus_connection_call(
        bus, name, path, interface, method, parameters, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<CallReply> reply(static_cast<CallReply*>(data));
            GError* error = nullptr;
            GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (error != nullptr) g_error_free(error);
            if (auto watch = reply->watch.lock()) reply->answered(*watch, value);
            if (value != nullptr) g_variant_unref(value);
        },
        reply);
}

// Adds an idle-monitor watch. A reply that comes after the away watch ended
// removes the monitor's watch at once: nothing else ever would.
void add_monitor_watch(const std::shared_ptr<AwayWatch>& watch, const char* method, GVariant* parameters,
                       std::function<void(AwayWatch&, std::optional<std::uint32_t>)> added) {
    struct Pending {
        std::weak_ptr<AwayWatch> watch;
        ObjectRef<GDBusConnection> bus;
        std::function<void(AwayWatch&, std::optional<std::uint32_t>)> added;
    };
    GDBusConnection* bus = watch->session_bus();
    auto* pending = new Pending{watch, ObjectRef<GDBusConnection>::ref(bus), std::move(added)};
    g_dbus_connection_call(
        bus, monitor_name, monitor_path, monitor_interface, method, parameters, G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (error != nullptr) g_error_free(error);
            std::optional<std::uint32_t> id;
            if (value != nullptr) {
                guint32 added_id = 0;
                g_variant_get(value, "(u)", &added_id);
                id = added_id;
                g_variant_unref(value);
            }
            if (auto watch = pending->watch.lock()) {
                pending->added(*watch, id);
            } else if (id) {
                g_dbus_connection_call(pending->bus.get(), monitor_name, monitor_path, monitor_interface, "RemoveWatch",
                                       g_variant_new("(u)", *id), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                                       nullptr, nullptr);
            }
        },
        pending);
}

using SignalFn = std::function<void(AwayWatch&, const char* signal, GVariant* parameters)>;

struct SignalTarget {
    std::weak_ptr<AwayWatch> watch;
    SignalFn fn;
};

guint subscribe_signal(const std::shared_ptr<AwayWatch>& watch, GDBusConnection* bus, const char* sender,
                       const char* interface, const char* member, const char* path, SignalFn fn) {
    return g_dbus_connection_signal_subscribe(
        bus, sender, interface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* parameters,
           gpointer data) {
            auto* target = static_cast<SignalTarget*>(data);
            if (auto watch = target->watch.lock()) target->fn(*watch, signal, parameters);
        },
        new SignalTarget{watch, std::move(fn)}, [](gpointer data) { delete static_cast<SignalTarget*>(data); });
}

// ActiveChanged(b) of a screensaver: locked (or blanked) and back.
void on_active_changed(AwayWatch& watch, const char*, GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    watch.on_locked(active != FALSE);
}

}  // namespace

AwaySources find_away_sources() {
    AwaySources sources;
    GError* error = nullptr;
    sources.session_bus = ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (error != nullptr) g_clear_error(&error);
    sources.system_bus = ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
    if (error != nullptr) g_clear_error(&error);

    if (auto* session = sources.session_bus.get()) {
        if (GVariant* owned =
                call_sync(session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", g_variant_new("(s)", monitor_name), "(b)")) {
            gboolean has_owner = FALSE;
            g_variant_get(owned, "(b)", &has_owner);
            g_variant_unref(owned);
            if (has_owner) sources.idle = IdleKind::IdleMonitor;
        }
        if (sources.idle == IdleKind::Unavailable) {
            // Where the screensaver answers it (KDE); GNOME's refuses the call.
            if (GVariant* idle = call_sync(session, screensaver_name, screensaver_path, screensaver_name,
                                           "GetSessionIdleTime", nullptr, "(u)")) {
                g_variant_unref(idle);
                sources.idle = IdleKind::ScreenSaver;
            }
        }
    }
    if (auto* system = sources.system_bus.get()) sources.logind_session_path = logind_session_path(system);
    return sources;
}

AwayWatch::AwayWatch(AwaySources sources, std::chrono::milliseconds idle_after, platform::AwayHandler handler)
    : sources_(std::move(sources)), idle_after_(idle_after), handler_(std::move(handler)) {}

support::Result<std::shared_ptr<AwayWatch>> AwayWatch::start(AwaySources sources, std::chrono::milliseconds idle_after,
                                                             platform::AwayHandler handler) {
    void* x_display = nullptr;
    if (sources.idle == IdleKind::Unavailable) {
        GdkDisplay* display = gdk_display_get_default();
        if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
            Display* x = gdk_x11_display_get_xdisplay(display);
            int event_base = 0;
            int error_base = 0;
            if (XScreenSaverQueryExtension(x, &event_base, &error_base)) {
                sources.idle = IdleKind::X11;
                x_display = x;
            }
        }
    }
    if (sources.idle == IdleKind::Unavailable && !sources.session_bus && !sources.system_bus)
        return support::fail("no idle monitor, no X11 idle time and no D-Bus");

    std::shared_ptr<AwayWatch> watch(new AwayWatch(std::move(sources), idle_after, std::move(handler)));
    watch->x_display_ = x_display;
    if (x_display != nullptr)
        watch->input_alarm_ = X11InputAlarm::create(x_display, [weak = std::weak_ptr<AwayWatch>(watch)] {
            if (auto self = weak.lock()) self->sample_idle();
        });
    watch->subscribe();
    switch (watch->sources_.idle) {
        case IdleKind::IdleMonitor:
            add_monitor_watch(watch, "AddIdleWatch", g_variant_new("(t)", static_cast<guint64>(idle_after.count())),
                              [](AwayWatch& self, std::optional<std::uint32_t> id) {
                                  if (id) self.on_idle_watch_added(*id);
                              });
            break;
        case IdleKind::ScreenSaver:
        case IdleKind::X11: watch->sample_idle(); break;
        case IdleKind::Unavailable: break;
    }
    watch->take_inhibitor();
    return watch;
}

void AwayWatch::subscribe() {
    const auto self = shared_from_this();
    if (auto* session = sources_.session_bus.get()) {
        if (sources_.idle == IdleKind::IdleMonitor)
            subscriptions_.emplace_back(
                session, subscribe_signal(self, session, monitor_name, monitor_interface, "WatchFired", monitor_path,
                                          [](AwayWatch& watch, const char*, GVariant* parameters) {
                                              if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) return;
                                              guint32 id = 0;
                                              g_variant_get(parameters, "(u)", &id);
                                              watch.on_watch_fired(id);
                                          }));
        subscriptions_.emplace_back(session, subscribe_signal(self, session, screensaver_name, screensaver_name,
                                                              "ActiveChanged", screensaver_path, on_active_changed));
        subscriptions_.emplace_back(
            session, subscribe_signal(self, session, gnome_screensaver_name, gnome_screensaver_name, "ActiveChanged",
                                      gnome_screensaver_path, on_active_changed));
    }
    if (auto* system = sources_.system_bus.get()) {
        subscriptions_.emplace_back(
            system, subscribe_signal(self, system, logind_name, logind_manager, "PrepareForSleep", logind_path,
                                     [](AwayWatch& watch, const char*, GVariant* parameters) {
                                         if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
                                         gboolean sleeping = FALSE;
                                         g_variant_get(parameters, "(b)", &sleeping);
                                         watch.on_prepare_for_sleep(sleeping != FALSE);
                                     }));
        if (!sources_.logind_session_path.empty()) {
            const char* path = sources_.logind_session_path.c_str();
            // Lock and Unlock ask the session's locker; LockedHint is what the locker did.
            subscriptions_.emplace_back(system,
                                        subscribe_signal(self, system, logind_name, logind_session, nullptr, path,
                                                         [](AwayWatch& watch, const char* signal, GVariant*) {
                                                             if (g_strcmp0(signal, "Lock") == 0)
                                                                 watch.on_lock_requested();
                                                             else if (g_strcmp0(signal, "Unlock") == 0)
                                                                 watch.on_locked(false);
                                                         }));
            subscriptions_.emplace_back(
                system,
                subscribe_signal(self, system, logind_name, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                 path, [](AwayWatch& watch, const char*, GVariant* parameters) {
                                     if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
                                     const char* interface = nullptr;
                                     GVariant* changed = nullptr;
                                     g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
                                     gboolean locked = FALSE;
                                     const bool has = g_strcmp0(interface, logind_session) == 0 &&
                                                      g_variant_lookup(changed, "LockedHint", "b", &locked);
                                     g_variant_unref(changed);
                                     if (has) watch.on_locked(locked != FALSE);
                                 }));
        }
    }
}

AwayWatch::~AwayWatch() {
    for (const auto& [bus, id] : subscriptions_) g_dbus_connection_signal_unsubscribe(bus, id);
    if (sample_timer_ != 0) g_source_remove(sample_timer_);
    if (lock_timer_ != 0) g_source_remove(lock_timer_);
    release_inhibitor();
    if (idle_watch_ != 0) remove_idle_monitor_watch(idle_watch_);
    if (active_watch_ != 0) remove_idle_monitor_watch(active_watch_);
}

void AwayWatch::remove_idle_monitor_watch(std::uint32_t id) {
    if (session_bus() == nullptr) return;
    g_dbus_connection_call(session_bus(), monitor_name, monitor_path, monitor_interface, "RemoveWatch",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr,
                           nullptr);
}

void AwayWatch::emit(platform::AwaySignal signal, std::int64_t at_ms) { handler_(platform::AwayEvent{signal, at_ms}); }

void AwayWatch::on_idle_watch_added(std::uint32_t id) { idle_watch_ = id; }

void AwayWatch::on_active_watch_added(std::uint32_t id) { active_watch_ = id; }

void AwayWatch::on_watch_fired(std::uint32_t id) {
    if (id == 0) return;
    if (id == idle_watch_ && !idle_reported_) {
        // How long idle exactly: the watch fires at its interval, the monitor knows the rest.
        call_async(shared_from_this(), session_bus(), monitor_name, monitor_path, monitor_interface, "GetIdletime",
                   nullptr, "(t)", [](AwayWatch& self, GVariant* reply) {
                       guint64 idle = static_cast<guint64>(self.idle_after_.count());
                       if (reply != nullptr) g_variant_get(reply, "(t)", &idle);
                       self.on_idle_time(idle);
                   });
    } else if (id == active_watch_) {
        active_watch_ = 0;  // the monitor removes a user-active watch once it fired
        const std::int64_t at = now_ms();
        end_unconfirmed_lock(at);
        if (!idle_reported_) return;
        idle_reported_ = false;
        emit(platform::AwaySignal::Active, at);
    }
}

void AwayWatch::add_user_active_watch() {
    if (active_watch_ != 0 || adding_active_watch_) return;  // one waits for the next input already
    adding_active_watch_ = true;
    add_monitor_watch(shared_from_this(), "AddUserActiveWatch", nullptr,
                      [](AwayWatch& self, std::optional<std::uint32_t> id) {
                          self.adding_active_watch_ = false;
                          if (id) self.on_active_watch_added(*id);
                      });
}

void AwayWatch::on_lock_requested() {
    emit(platform::AwaySignal::Locked, now_ms());
    if (lock_timer_ != 0) g_source_remove(lock_timer_);
    lock_unconfirmed_ = false;
    lock_timer_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, lock_confirm_ms,
        [](gpointer data) -> gboolean {
            if (auto watch = static_cast<Weak*>(data)->watch.lock()) {
                watch->lock_timer_ = 0;
                watch->on_lock_unconfirmed();
            }
            return G_SOURCE_REMOVE;
        },
        new Weak{weak_from_this()}, [](gpointer data) { delete static_cast<Weak*>(data); });
}

void AwayWatch::on_locked(bool locked) {
    // A locker spoke: the lock is what it says.
    if (lock_timer_ != 0) g_source_remove(lock_timer_);
    lock_timer_ = 0;
    lock_unconfirmed_ = false;
    lock_idle_ms_.reset();
    emit(locked ? platform::AwaySignal::Locked : platform::AwaySignal::Unlocked, now_ms());
}

void AwayWatch::on_lock_unconfirmed() {
    // No locker here: the screen never locked, and the next input ends the "lock".
    lock_unconfirmed_ = true;
    lock_idle_ms_.reset();
    switch (sources_.idle) {
        case IdleKind::IdleMonitor: add_user_active_watch(); break;
        case IdleKind::ScreenSaver:
        case IdleKind::X11: sample_idle(); break;
        case IdleKind::Unavailable: break;  // nothing tells input: the lock ends with an unlock only
    }
}

void AwayWatch::end_unconfirmed_lock(std::int64_t at_ms) {
    if (!lock_unconfirmed_) return;
    lock_unconfirmed_ = false;
    lock_idle_ms_.reset();
    emit(platform::AwaySignal::Unlocked, at_ms);
}

void AwayWatch::on_prepare_for_sleep(bool sleeping) {
    asleep_ = sleeping;
    emit(sleeping ? platform::AwaySignal::Sleeping : platform::AwaySignal::Resumed, now_ms());
    // The sleep's start is noted: the computer may go to sleep now.
    if (sleeping)
        release_inhibitor();
    else
        take_inhibitor();
}

void AwayWatch::take_inhibitor() {
    GDBusConnection* system = sources_.system_bus.get();
    if (system == nullptr || inhibitor_fd_ >= 0 || taking_inhibitor_) return;
    taking_inhibitor_ = true;
    g_dbus_connection_call_with_unix_fd_list(
        system, logind_name, logind_path, logind_manager, "Inhibit",
        g_variant_new("(ssss)", "sleep", inhibitor_who, inhibitor_why, "delay"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
            GError* error = nullptr;
            GUnixFDList* fds = nullptr;
            GVariant* value =
                g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, result, &error);
            if (error != nullptr) g_clear_error(&error);
            int fd = -1;
            if (value != nullptr && fds != nullptr) {
                gint32 index = -1;
                g_variant_get(value, "(h)", &index);
                fd = g_unix_fd_list_get(fds, index, &error);  // a copy of our own, closed on exec
                if (error != nullptr) g_clear_error(&error);
            }
            if (value != nullptr) g_variant_unref(value);
            if (fds != nullptr) g_object_unref(fds);
            if (auto watch = weak->watch.lock())
                watch->on_inhibitor(fd);
            else if (fd >= 0)
                ::close(fd);  // the watch ended meanwhile: nothing to hold it for
        },
        new Weak{weak_from_this()});
}

void AwayWatch::on_inhibitor(int fd) {
    taking_inhibitor_ = false;
    if (fd < 0) return;
    if (asleep_ || inhibitor_fd_ >= 0) {
        ::close(fd);  // taken too late: the sleep has begun
        return;
    }
    inhibitor_fd_ = fd;
}

void AwayWatch::release_inhibitor() {
    if (inhibitor_fd_ < 0) return;
    ::close(inhibitor_fd_);
    inhibitor_fd_ = -1;
}

void AwayWatch::on_idle_time(std::uint64_t idle_ms) {
    if (idle_reported_) return;
    idle_reported_ = true;
    emit(platform::AwaySignal::Idle, now_ms() - static_cast<std::int64_t>(idle_ms));
    add_user_active_watch();
}

void AwayWatch::schedule_sample(std::uint64_t in_ms) {
    if (sample_timer_ != 0) g_source_remove(sample_timer_);
    sample_timer_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::min<std::uint64_t>(in_ms, G_MAXUINT)),
        [](gpointer data) -> gboolean {
            if (auto watch = static_cast<Weak*>(data)->watch.lock()) {
                watch->sample_timer_ = 0;
                watch->sample_idle();
            }
            return G_SOURCE_REMOVE;
        },
        new Weak{weak_from_this()}, [](gpointer data) { delete static_cast<Weak*>(data); });
}

void AwayWatch::sample_idle() {
    if (sources_.idle == IdleKind::X11) {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        auto* display = static_cast<Display*>(x_display_);
        const bool read = info != nullptr && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0;
        const std::uint64_t idle = read ? info->idle : 0;
        if (info != nullptr) XFree(info);
        if (read)
            on_sampled_idle(idle);
        else
            on_sample_failed();
        return;
    }
    if (sampling_) return;
    sampling_ = true;
    call_async(shared_from_this(), session_bus(), screensaver_name, screensaver_path, screensaver_name,
               "GetSessionIdleTime", nullptr, "(u)", [](AwayWatch& self, GVariant* reply) {
                   self.sampling_ = false;
                   if (reply == nullptr) {
                       self.on_sample_failed();
                       return;
                   }
                   guint32 idle = 0;
                   g_variant_get(reply, "(u)", &idle);
                   self.on_sampled_idle(idle);
               });
}

void AwayWatch::on_sampled_idle(std::uint64_t idle_ms) {
    const auto idle_after = static_cast<std::uint64_t>(idle_after_.count());
    if (lock_unconfirmed_) {
        if (lock_idle_ms_ && idle_ms < *lock_idle_ms_)
            end_unconfirmed_lock(now_ms() - static_cast<std::int64_t>(idle_ms));  // input since the last sample
        else
            lock_idle_ms_ = idle_ms;
    }
    if (idle_reported_ && idle_ms < last_idle_ms_) {
        // Input since the last sample: back.
        idle_reported_ = false;
        emit(platform::AwaySignal::Active, now_ms() - static_cast<std::int64_t>(idle_ms));
    } else if (!idle_reported_ && idle_ms >= idle_after) {
        idle_reported_ = true;
        emit(platform::AwaySignal::Idle, now_ms() - static_cast<std::int64_t>(idle_ms));
    }
    last_idle_ms_ = idle_ms;
    if (input_alarm_) input_alarm_->disarm();
    // Away: the X server's alarm tells the next input; where there is none,
    // look again soon. Otherwise not before the idle time could be reached.
    const bool waiting_for_input = idle_reported_ || lock_unconfirmed_;
    if (waiting_for_input && input_alarm_ && input_alarm_->arm(idle_ms)) {
        if (sample_timer_ != 0) g_source_remove(std::exchange(sample_timer_, 0));
        return;
    }
    schedule_sample(waiting_for_input ? away_sample_ms : std::max<std::uint64_t>(idle_after - idle_ms, away_sample_ms));
}

void AwayWatch::on_sample_failed() { schedule_sample(static_cast<std::uint64_t>(idle_after_.count())); }

}  // namespace kestrune::gtk
