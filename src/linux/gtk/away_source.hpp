// Noticing time away on Linux: input idle from GNOME's idle monitor (watches
// and signals), else from the screensaver's session idle time, else from the
// X server's MIT-SCREEN-SAVER extension, whose return from away the SYNC
// extension's alarm tells where it can; the screen lock from the screensaver
// and from logind's session; sleep from logind. Lives on the main thread while
// a watch is on; nothing of it exists otherwise.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/gtk/gobject.hpp"
#include "linux/gtk/x11_input_alarm.hpp"
#include "platform/away.hpp"
#include "support/result.hpp"

namespace kestrune::gtk {

enum class IdleKind { Unavailable, IdleMonitor, ScreenSaver, X11 };

// What a watch listens to, found on the calling (worker) thread.
struct AwaySources {
    ObjectRef<GDBusConnection> session_bus;
    ObjectRef<GDBusConnection> system_bus;
    IdleKind idle = IdleKind::Unavailable;
    std::string logind_session_path;  // empty: not in a logind session
};

// Looks for the sources with blocking calls (never on the main thread). The
// X11 idle time is decided on the main thread when the watch starts.
AwaySources find_away_sources();

class AwayWatch : public std::enable_shared_from_this<AwayWatch> {
public:
    // Main thread only, like every member.
    static support::Result<std::shared_ptr<AwayWatch>> start(AwaySources sources, std::chrono::milliseconds idle_after,
                                                             platform::AwayHandler handler);
    ~AwayWatch();
    AwayWatch(const AwayWatch&) = delete;
    AwayWatch& operator=(const AwayWatch&) = delete;

    // Called by the D-Bus and timer callbacks.
    void on_watch_fired(std::uint32_t id);
    void on_idle_time(std::uint64_t idle_ms);  // the idle monitor's answer after its idle watch fired
    void on_idle_watch_added(std::uint32_t id);
    void on_active_watch_added(std::uint32_t id);
    void on_sampled_idle(std::uint64_t idle_ms);  // a polled idle time (screensaver or X11)
    void on_sample_failed();
    void sample_idle();
    void emit(platform::AwaySignal signal, std::int64_t at_ms);
    void remove_idle_monitor_watch(std::uint32_t id);
    // logind's session Lock: a request to the session's locker.
    void on_lock_requested();
    // A locker says the screen is locked (LockedHint, the screensaver), or unlocked.
    void on_locked(bool locked);
    void on_prepare_for_sleep(bool sleeping);
    void on_inhibitor(int fd);  // the sleep inhibitor taken (-1: none)

    GDBusConnection* session_bus() const { return sources_.session_bus.get(); }

private:
    AwayWatch(AwaySources sources, std::chrono::milliseconds idle_after, platform::AwayHandler handler);
    void subscribe();
    void schedule_sample(std::uint64_t in_ms);
    void add_user_active_watch();
    void on_lock_unconfirmed();
    void end_unconfirmed_lock(std::int64_t at_ms);
    void take_inhibitor();
    void release_inhibitor();

    AwaySources sources_;
    std::chrono::milliseconds idle_after_;
    platform::AwayHandler handler_;
    void* x_display_ = nullptr;  // Display*, X11 idle only
    // X11 idle: tells the next input while away, instead of a reading every second (null: none here).
    std::unique_ptr<X11InputAlarm> input_alarm_;
    std::vector<std::pair<GDBusConnection*, guint>> subscriptions_;
    std::uint32_t idle_watch_ = 0;
    std::uint32_t active_watch_ = 0;
    bool idle_reported_ = false;
    std::uint64_t last_idle_ms_ = 0;
    guint sample_timer_ = 0;
    bool sampling_ = false;             // a screensaver call is on its way
    bool adding_active_watch_ = false;  // an AddUserActiveWatch call is on its way
    // A Lock that no locker confirmed in time counts as ended by the next input.
    guint lock_timer_ = 0;
    bool lock_unconfirmed_ = false;
    std::optional<std::uint64_t> lock_idle_ms_;  // the last idle time sampled since then
    // logind's "delay" inhibitor for sleep: held while the watch is on and
    // the computer is awake, so that the watch sees the sleep coming.
    int inhibitor_fd_ = -1;
    bool taking_inhibitor_ = false;
    bool asleep_ = false;  // between PrepareForSleep(true) and (false)
};

}  // namespace kestrune::gtk
