// The timer window's shortcut through the desktop's GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts), the way on Wayland desktops: each
// shortcut is one portal session with the one shortcut "show-timer" bound in
// it, since a session binds its shortcuts only once. The desktop tells us of
// presses (Activated, Deactivated) and of the keys it gave the shortcut
// (ShortcutsChanged). A portal that goes away (the desktop restarted) takes
// its sessions with it: when it is back, every shortcut is bound again on a
// new session.
//
// Main thread only. A binding waits for the portal's answer (the portal's
// Request objects) while only its own answer is dispatched.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linux/gtk/gobject.hpp"
#include "support/result.hpp"

namespace kestrune::gtk {

class PortalShortcuts {
public:
    // A press (true) or release (false) of a bound shortcut, by its normalised text.
    using Handler = std::function<void(const std::string& shortcut, bool pressed)>;
    using Log = std::function<void(const std::string& message)>;

    // Finds the portal's GlobalShortcuts interface on the session bus (starting
    // the portal if the bus can); fails with why there is none.
    static support::Result<std::unique_ptr<PortalShortcuts>> open(Handler handler, Log log);
    ~PortalShortcuts();
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    // Binds the shortcut on a new session; fails with the desktop's refusal.
    support::Status bind(const std::string& shortcut);
    // Closes the shortcut's session; presses of it no longer count.
    support::Status release(const std::string& shortcut);
    bool holds(const std::string& shortcut) const;
    // Closes every session (at quit).
    void close_all();

private:
    struct Binding {
        std::string shortcut;  // normalised text
        std::string session;   // the portal's session object; empty while the portal is away
    };

    PortalShortcuts(Handler handler, Log log) : handler_(std::move(handler)), log_(std::move(log)) {}
    // A new session with the shortcut bound in it; logs the keys the desktop gave it.
    support::Result<std::string> bind_session(const std::string& shortcut);
    support::Result<std::string> create_session(const std::string& trigger);
    // Calls a portal method that answers through a Request object; returns the answer's results.
    support::Result<GVariant*> request(const char* method, GVariant* parameters, const std::string& token);
    void close_session(const std::string& session);
    void subscribe();
    void on_signal(const char* path, const char* interface, const char* signal, GVariant* parameters);
    void on_portal_back();
    void on_portal_gone();
    Binding* binding_of_session(const std::string& session);
    std::string next_token(const char* kind);

    Handler handler_;
    Log log_;
    ObjectRef<GDBusConnection> bus_;
    std::string sender_;  // our unique name as the portal writes it in object paths
    std::vector<Binding> bindings_;
    std::vector<guint> subscriptions_;
    guint name_watch_ = 0;
    bool portal_away_ = false;
    unsigned tokens_ = 0;
};

}  // namespace kestrune::gtk
