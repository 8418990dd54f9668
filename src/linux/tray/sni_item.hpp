// The tray icon as a StatusNotifierItem: a D-Bus object on the session bus
// under a name of its own, registered with the StatusNotifierWatcher and shown
// by whatever host the watcher serves. The item tells its owner whether a host
// shows it, so the owner can fall back to an XEmbed icon when none does.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "linux/tray/glib_util.hpp"
#include "linux/tray/host_names.hpp"
#include "linux/tray/lease.hpp"
#include "linux/tray/live_icon.hpp"
#include "platform/tray.hpp"

namespace kestrune::gtk::tray {

inline constexpr const char* sni_object_path = "/StatusNotifierItem";
inline constexpr const char* sni_interface = "org.kde.StatusNotifierItem";
inline constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
inline constexpr const char* watcher_path = "/StatusNotifierWatcher";
inline constexpr const char* watcher_interface = "org.kde.StatusNotifierWatcher";

// Pending: waiting to learn whether a watcher takes the item. Hosted: registered
// with a watcher that has a host (checked against the bus, see HostNames), so
// a panel shows the item. Unavailable: no
// watcher, no host, or the registration was refused or timed out (it is then
// tried again with a growing delay while the watcher is there).
enum class HostState { Pending, Hosted, Unavailable };

// What the item shows at the start.
struct SniContent {
    std::string id;
    std::string name;                         // Title: the program's name, which panels list the item by
    std::string label;                        // XAyatanaLabel: the live text beside the icon
    std::string tooltip;                      // plain text
    std::optional<platform::RgbaImage> icon;  // already checked; IconPixmap
    std::string icon_name;                    // IconName, shown in the pixmap's place; "" for none
    std::string icon_theme_path;              // IconThemePath: where the host finds icon_name
    std::string menu_path;                    // empty: no menu
    bool item_is_menu = false;
};

struct SniHandlers {
    std::function<void(const platform::TrayEvent&)> on_event;  // Activate, SecondaryActivate, ContextMenu
    std::function<void()> on_context_menu;                     // the host asks the item to show its menu
    std::function<void(HostState)> on_host_state;
};

class SniItem {
public:
    // Exports the object; the item starts hidden. Fails when the object cannot be exported.
    static support::Result<std::unique_ptr<SniItem>> create(GDBusConnection* bus, SniContent content,
                                                            SniHandlers handlers);
    ~SniItem();
    SniItem(const SniItem&) = delete;
    SniItem& operator=(const SniItem&) = delete;

    void set_label(const std::string& label);
    void set_tooltip(const std::string& tooltip);
    // The pixmap, and the themed icon shown in its place ("" for none) with the
    // folder that holds it ("" keeps the folder given before).
    void set_icon(const platform::RgbaImage& icon, const std::string& icon_name, const std::string& icon_theme_path);
    // The image as it is shown now, which the display loop's frames may
    // have changed from its own thread.
    const std::shared_ptr<LiveIcon>& live_icon() const { return live_; }

    // Shown: owns a fresh bus name and registers it with the watcher. Hidden:
    // status "Passive" and the name released, so the watcher drops the item.
    void set_visible(bool visible);

    HostState host_state() const { return host_state_; }
    // The host state for a decision made now: while the watcher's answers are
    // still on their way (just after the start), asks the watcher directly,
    // waiting for its answers, whether it holds this item and whether a host
    // is there.
    HostState host_state_now() const;
    const std::string& bus_name() const { return bus_name_; }

private:
    SniItem(GDBusConnection* bus, SniContent content, SniHandlers handlers);

    GVariant* property(const char* name) const;
    void emit(const char* signal, GVariant* args);
    void emit_changed(std::initializer_list<const char*> properties);
    void set_host_state(HostState state);
    void try_register();
    void query_host();
    void schedule_retry();
    void cancel_retry();
    void on_hosts_changed();

    static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                               const gchar* method, GVariant* args, GDBusMethodInvocation* invocation, gpointer token);
    static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                                     const gchar* property, GError** error, gpointer token);
    static void on_name_acquired(GDBusConnection*, const gchar* name, gpointer token);
    static void on_name_lost(GDBusConnection*, const gchar* name, gpointer token);
    static void on_watcher_appeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer token);
    static void on_watcher_vanished(GDBusConnection*, const gchar* name, gpointer token);
    static void on_host_registered(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                   gpointer token);
    static void on_host_unregistered(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     GVariant*, gpointer token);
    static gboolean on_retry(gpointer token);
    static void on_registered(GObject* source, GAsyncResult* result, gpointer token);
    static void on_host_answer(GObject* source, GAsyncResult* result, gpointer token);

    Lease<SniItem> lease_{this};
    ObjectRef<GDBusConnection> bus_;
    SniContent content_;
    std::shared_ptr<LiveIcon> live_;  // the image; content_.icon is only the first one
    SniHandlers handlers_;
    std::unique_ptr<HostNames> hosts_;  // whether the watcher's word on a host holds
    std::string watcher_owner_;         // the unique name owning the watcher's name (empty: none)

    guint object_id_ = 0;
    guint watch_id_ = 0;
    guint host_signal_id_ = 0;
    guint host_gone_signal_id_ = 0;
    guint owner_id_ = 0;
    guint retry_source_ = 0;
    guint retry_delay_ms_ = 0;  // the next retry's delay; 0 until a registration failed

    bool visible_ = false;
    bool name_owned_ = false;
    bool name_lost_ = false;  // the bus took the name away (or never gave it)
    bool watcher_present_ = false;
    bool watcher_known_ = false;  // the watch has reported once
    bool registered_ = false;     // the watcher accepted the current bus name
    unsigned registration_ = 0;   // increases with every attempt; late answers of older ones are ignored
    std::string bus_name_;
    HostState host_state_ = HostState::Pending;
};

}  // namespace kestrune::gtk::tray
