// Whether a tray host is really on the session bus behind the watcher's word.
//
// KDE's watcher lives in kded and answers IsStatusNotifierHostRegistered
// true even while no Plasma shell runs. Its hosts own a bus name
// "org.kde.StatusNotifierHost-<…>", so with that watcher a host counts only
// while such a name is on the bus. Other watchers (a panel that is its own
// host, as GNOME's extension is) own no such name and are taken at their word.
//
// The names are followed through the bus's NameOwnerChanged, never polled.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "linux/tray/glib_util.hpp"
#include "linux/tray/lease.hpp"

namespace kestrune::gtk::tray {

inline constexpr const char* host_name_prefix = "org.kde.StatusNotifierHost-";
// The bus names of KDE's daemon, which holds KDE's watcher.
inline constexpr const char* kded_names[] = {"org.kde.kded5", "org.kde.kded6"};

// The rule itself: the watcher's word, unless the watcher is KDE's and no
// host owns a name.
bool host_confirmed(bool watcher_says, bool watcher_is_kded, bool host_name_on_bus);

class HostNames {
public:
    // Starts following the names; `changed` runs (on the main loop) whenever
    // the answer of confirms() may have changed. Must outlive no one: it
    // stops calling once destroyed.
    HostNames(GDBusConnection* bus, std::function<void()> changed);
    ~HostNames();
    HostNames(const HostNames&) = delete;
    HostNames& operator=(const HostNames&) = delete;

    // The watcher's word checked against the bus for the watcher owned by
    // `watcher_owner` (a unique name); none while the bus has not yet said
    // which names there are.
    std::optional<bool> confirms(bool watcher_says, const std::string& watcher_owner) const;
    // The same, asking the bus and waiting for its answers while they are
    // still on their way.
    bool confirms_now(bool watcher_says, const std::string& watcher_owner);

private:
    bool known() const { return names_known_ && kded_known_[0] && kded_known_[1]; }
    bool watcher_is_kded(const std::string& owner) const;
    void note_host_name(const std::string& name, bool owned);
    void note_kded(const gchar* name, const gchar* owner);
    void notify();

    static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* args, gpointer token);
    static void on_names(GObject* source, GAsyncResult* result, gpointer token);
    static void on_kded_appeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer token);
    static void on_kded_vanished(GDBusConnection*, const gchar* name, gpointer token);

    Lease<HostNames> lease_{this};
    ObjectRef<GDBusConnection> bus_;
    std::function<void()> changed_;
    guint owner_signal_id_ = 0;
    guint kded_watch_[2] = {0, 0};
    std::set<std::string> host_names_;  // the org.kde.StatusNotifierHost-* names on the bus
    std::string kded_owner_[2];         // the unique names owning kded_names (empty: none)
    bool names_known_ = false;          // the list of names has come
    bool kded_known_[2] = {false, false};
};

}  // namespace kestrune::gtk::tray
