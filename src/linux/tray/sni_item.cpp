/*
 * Exports a tray item as a StatusNotifierItem object on a bus connection and registers it with the
 * watcher. create() exports the object and starts watching; set_visible(true) then requests a bus
 * name, and once both the name and a watcher are there, try_register() hands the name over.
 * Success leads to query_host(), whose answer, checked by HostNames, becomes the HostState
 * reported to the handler. registration_ numbers the attempts so that late answers are ignored,
 * and C callbacks reach the item through Lease tokens. New content is stored before it is
 * announced, because hosts read it back through property().
 */
#include "linux/tray/sni_item.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace kestrune::gtk::tray {

namespace {

// Also bounds the blocking calls of watcher_property_now(), so a silent watcher can hold up
// host_state_now() for this long per question.
constexpr int watcher_timeout_ms = 5000;
// A refused or timed-out registration is tried again after 1 s, then 2 s, 4 s…, at most a minute apart.
constexpr guint first_retry_ms = 1000;
constexpr guint last_retry_ms = 60000;
// The Menu property has the D-Bus type "o", which cannot hold an empty string, so an item without
// a menu still has to name some valid path.
constexpr const char* no_menu_path = "/NO_DBUSMENU";

constexpr const char* introspection_xml = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <property name="XAyatanaLabel" type="s" access="read"/>
  <property name="XAyatanaLabelGuide" type="s" access="read"/>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewIconThemePath"><arg name="icon_theme_path" type="s"/></signal>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
  <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
 </interface>
</node>)xml";

// The XML is parsed once and the node is kept for the life of the process, because the returned
// interface belongs to it. Null when the XML does not parse or does not describe sni_interface.
GDBusInterfaceInfo* interface_info() {
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
    return node ? g_dbus_node_info_lookup_interface(node, sni_interface) : nullptr;
}

// Bus names are process-wide: every item gets its own number.
std::string next_bus_name() {
    static std::atomic<unsigned> counter{0};
    return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// A new floating array for each call: the container or the D-Bus reply it is put into takes it
// over.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// The watcher's IsStatusNotifierHostRegistered (null: no answer). A watcher
// that cannot tell is trusted to have a host.
bool says_hosted(GVariant* value) {
    return value == nullptr || !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
}

// An answer from the watcher for one registration attempt.
struct WatcherCall {
    // Owned by the call: the answering callback must drop the token as well as delete this struct.
    // The registration is the value of registration_ when the question was sent, compared again
    // when the answer comes.
    gpointer token;
    unsigned registration;
};

}  // namespace

support::Result<std::unique_ptr<SniItem>> SniItem::create(GDBusConnection* bus, SniContent content,
                                                          SniHandlers handlers) {
    GDBusInterfaceInfo* info = interface_info();
    if (!info) return support::fail("the StatusNotifierItem interface description is invalid");
    std::unique_ptr<SniItem> item(new SniItem(bus, std::move(content), std::move(handlers)));
    // Before the watcher is watched: the bus's names are then known by the time the watcher answers.
    SniItem* raw = item.get();
    // The raw pointer is good for as long as HostNames may call it: the item owns HostNames and
    // the destructor resets it before the members it uses go away.
    item->hosts_ = std::make_unique<HostNames>(bus, [raw] { raw->on_hosts_changed(); });

    // There is no setter because the interface declares its properties read-only.
    static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
    GError* error = nullptr;
    item->object_id_ = g_dbus_connection_register_object(bus, sni_object_path, info, &vtable, item->lease_.token(),
                                                         Lease<SniItem>::drop, &error);
    // Returning here destroys the half-built item. Its destructor skips the ids that are still 0,
    // so just what was set up is undone.
    if (item->object_id_ == 0) return support::fail(take_error_text(error, "the tray item could not be exported"));

    // The watch reports either an owner or its absence soon after it starts, so watcher_known_
    // becomes true even on a desktop without a watcher. Each registration here gets a token of its
    // own, since each destroy notify deletes one.
    item->watch_id_ =
        g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                       on_watcher_vanished, item->lease_.token(), Lease<SniItem>::drop);
    item->host_signal_id_ = g_dbus_connection_signal_subscribe(
        bus, watcher_name, watcher_interface, "StatusNotifierHostRegistered", watcher_path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_host_registered, item->lease_.token(), Lease<SniItem>::drop);
    item->host_gone_signal_id_ = g_dbus_connection_signal_subscribe(
        bus, watcher_name, watcher_interface, "StatusNotifierHostUnregistered", watcher_path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_host_unregistered, item->lease_.token(), Lease<SniItem>::drop);
    return item;
}

SniItem::SniItem(GDBusConnection* bus, SniContent content, SniHandlers handlers)
    : bus_(ObjectRef<GDBusConnection>::ref(bus)), content_(std::move(content)), handlers_(std::move(handlers)) {
    live_ = std::make_shared<LiveIcon>(bus, content_.icon, content_.icon_name);
}

SniItem::~SniItem() {
    live_->set_direct(false);  // later frames go to the main thread, which finds no item
    // Revoked before anything is unregistered: callbacks already queued, and answers to calls
    // still under way, then resolve to nullptr and merely free their data.
    lease_.revoke();
    hosts_.reset();
    cancel_retry();
    if (owner_id_) g_bus_unown_name(owner_id_);
    if (host_signal_id_) g_dbus_connection_signal_unsubscribe(bus_.get(), host_signal_id_);
    if (host_gone_signal_id_) g_dbus_connection_signal_unsubscribe(bus_.get(), host_gone_signal_id_);
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (object_id_) g_dbus_connection_unregister_object(bus_.get(), object_id_);
}

// The title stays the program's name; the live text is the label beside the icon.
void SniItem::set_label(const std::string& label) {
    // Stored before the signals go out, because emit_changed() takes the value it sends from
    // property(), which reads content_.
    content_.label = label;
    emit("XAyatanaNewLabel", g_variant_new("(ss)", label.c_str(), ""));
    emit_changed({"XAyatanaLabel"});
}

void SniItem::set_tooltip(const std::string& tooltip) {
    content_.tooltip = tooltip;
    emit("NewToolTip", nullptr);
    emit_changed({"ToolTip"});
}

void SniItem::set_icon(const platform::RgbaImage& icon, const std::string& icon_name,
                       const std::string& icon_theme_path) {
    // The image is in place before any signal, so a host that fetches the pixmap at once gets the
    // new one. The name goes here too: while it is not empty, LiveIcon refuses direct frames.
    live_->set(icon, icon_name);
    // An empty path leaves the old folder announced. After "/opt/app/icons", an image without a
    // themed name keeps that IconThemePath, and the empty IconName sent below is what takes the
    // themed icon away.
    if (!icon_theme_path.empty() && icon_theme_path != content_.icon_theme_path) {
        content_.icon_theme_path = icon_theme_path;
        emit("NewIconThemePath", g_variant_new("(s)", icon_theme_path.c_str()));
        emit_changed({"IconThemePath"});
    }
    if (icon_name != content_.icon_name) {
        content_.icon_name = icon_name;
        emit_changed({"IconName"});
    }
    // Hosts fetch the pixmap on NewIcon.
    emit_new_icon(bus_.get());
}

void SniItem::set_visible(bool visible) {
    // A repeated call must stop here: going on would request a second bus name and overwrite the
    // owner id needed to release the first.
    if (visible == visible_) return;
    visible_ = visible;
    const char* status = visible ? "Active" : "Passive";
    emit("NewStatus", g_variant_new("(s)", status));
    emit_changed({"Status"});
    // Makes answers still under way stale. If attempt 3 is unanswered when the item is hidden, the
    // counter goes to 4 and the reply marked 3 is ignored instead of changing the state of a
    // hidden item.
    ++registration_;
    registered_ = false;
    retry_delay_ms_ = 0;
    cancel_retry();
    if (visible) {
        // Each showing uses a new name, so an item hidden and shown again goes from a number such
        // as 1 to 2. Registration does not happen here; it follows from on_name_acquired().
        bus_name_ = next_bus_name();
        name_lost_ = false;
        owner_id_ = g_bus_own_name_on_connection(bus_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                                 on_name_acquired, on_name_lost, lease_.token(), Lease<SniItem>::drop);
        // Without a watcher nothing will answer, so the fallback is told straight away. If the
        // watch has not reported yet, or a watcher is there, the state is Pending until an answer
        // settles it.
        set_host_state(watcher_known_ && !watcher_present_ ? HostState::Unavailable : HostState::Pending);
    } else {
        // Releasing the name is how an item leaves the watcher; the release is a synchronous call.
        if (owner_id_) g_bus_unown_name(std::exchange(owner_id_, 0));
        name_owned_ = false;
        set_host_state(HostState::Pending);
    }
}

void SniItem::set_host_state(HostState state) {
    if (state == host_state_) return;
    // Stored before the handler runs, since GtkTray's handler ignores its argument and asks the
    // item for its state. The early return above keeps a repeated answer from calling it again.
    host_state_ = state;
    if (handlers_.on_host_state) {
        const auto handler = handlers_.on_host_state;
        handler(state);
    }
}

void SniItem::emit(const char* signal, GVariant* args) {
    g_dbus_connection_emit_signal(bus_.get(), nullptr, sni_object_path, sni_interface, signal, args, nullptr);
}

// Sends the new values themselves, so hosts that cache properties need not ask again.
// set_label("12:30") sends the map {"XAyatanaLabel": "12:30"} with an empty list of invalidated
// names. A name that property() does not know is left out.
void SniItem::emit_changed(std::initializer_list<const char*> properties) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    for (const char* name : properties)
        if (GVariant* value = property(name)) g_variant_builder_add(&changed, "{sv}", name, value);
    g_dbus_connection_emit_signal(bus_.get(), nullptr, sni_object_path, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged", g_variant_new("(sa{sv}as)", sni_interface, &changed, nullptr),
                                  nullptr);
}

// Returns a new floating value, or nullptr for an unknown name, which on_get_property() turns into
// a D-Bus error. The pixmap comes from live_ rather than content_, because another thread may have
// put a newer frame there.
GVariant* SniItem::property(const char* name) const {
    const std::string_view n = name;
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(content_.id.c_str());
    if (n == "Title") return g_variant_new_string(content_.name.c_str());
    if (n == "XAyatanaLabel") return g_variant_new_string(content_.label.c_str());
    if (n == "Status") return g_variant_new_string(visible_ ? "Active" : "Passive");
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "IconPixmap") return live_->pixmaps();
    if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return no_pixmaps();
    if (n == "IconName") return g_variant_new_string(content_.icon_name.c_str());
    if (n == "IconThemePath") return g_variant_new_string(content_.icon_theme_path.c_str());
    if (n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName" || n == "XAyatanaLabelGuide")
        return g_variant_new_string("");
    // The tooltip's title is plain text ("Acme & Co" shows as such); only its description may carry markup.
    if (n == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), content_.tooltip.c_str(), "");
    if (n == "ItemIsMenu") return g_variant_new_boolean(content_.item_is_menu);
    if (n == "Menu")
        return g_variant_new_object_path(content_.menu_path.empty() ? no_menu_path : content_.menu_path.c_str());
    return nullptr;
}

void SniItem::try_register() {
    // The name and the watcher arrive in either order. Both callbacks end in this method, and
    // whichever comes last gets past this check.
    if (!visible_ || !name_owned_ || !watcher_present_) return;
    cancel_retry();
    // A new number for each attempt, so an answer to an earlier one can no longer change the
    // state. A waiting retry was cancelled just above, as this attempt takes its place.
    const unsigned attempt = ++registration_;
    g_dbus_connection_call(bus_.get(), watcher_name, watcher_path, watcher_interface, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           watcher_timeout_ms, nullptr, on_registered, new WatcherCall{lease_.token(), attempt});
}

// Asks the watcher whether a host (a panel) is there to show the registered item.
void SniItem::query_host() {
    // Carries the current number without raising it: several questions about one registration may
    // be under way, and each answer counts while that registration stands.
    g_dbus_connection_call(bus_.get(), watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", watcher_interface, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, watcher_timeout_ms, nullptr,
                           on_host_answer, new WatcherCall{lease_.token(), registration_});
}

void SniItem::schedule_retry() {
    if (retry_source_ || !visible_ || !name_owned_ || !watcher_present_) return;
    // retry_delay_ms_ holds the next delay, with 0 meaning a fresh start. From 0 this waits 1000
    // and stores 2000; after waiting 32000 it would store 64000, which the cap makes 60000. A
    // successful registration or a new watcher sets it back to 0.
    const guint delay = retry_delay_ms_ ? retry_delay_ms_ : first_retry_ms;
    retry_delay_ms_ = std::min(delay * 2, last_retry_ms);
    g_debug("tray: registering the item again in %u ms", delay);
    retry_source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, delay, on_retry, lease_.token(), Lease<SniItem>::drop);
}

void SniItem::cancel_retry() {
    // Removing the source also runs its destroy notify, which frees the token.
    if (retry_source_) g_source_remove(std::exchange(retry_source_, 0));
}

gboolean SniItem::on_retry(gpointer token) {
    if (SniItem* self = Lease<SniItem>::resolve(token)) {
        // Cleared first because this source ends with the return below. Left set, the id would
        // make try_register() remove the running source through cancel_retry().
        self->retry_source_ = 0;
        self->try_register();
    }
    return G_SOURCE_REMOVE;
}

void SniItem::on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    const auto* call = static_cast<WatcherCall*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) g_variant_unref(reply);
    SniItem* self = Lease<SniItem>::resolve(call->token);
    // Worked out before the call data is freed, and checked before self is used: self may be
    // nullptr, or the item may have been hidden or registered anew since the question was sent.
    const bool current = self && call->registration == self->registration_;
    Lease<SniItem>::drop(call->token);
    delete call;
    if (!current) {
        if (error) g_error_free(error);
        return;
    }
    if (error) {
        // Refused, or no answer in time: nothing shows the item until a later attempt is taken.
        g_debug("tray: the watcher did not take the item: %s", error->message);
        g_error_free(error);
        self->registered_ = false;
        self->set_host_state(HostState::Unavailable);
        self->schedule_retry();
        return;
    }
    // Being accepted by the watcher does not yet mean being seen, so the state stays as it is
    // until the host question is answered.
    self->registered_ = true;
    self->retry_delay_ms_ = 0;
    self->query_host();
}

void SniItem::on_host_answer(GObject* source, GAsyncResult* result, gpointer data) {
    const auto* call = static_cast<WatcherCall*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    SniItem* self = Lease<SniItem>::resolve(call->token);
    const bool current = self && call->registration == self->registration_;
    Lease<SniItem>::drop(call->token);
    delete call;
    // Stays true when the call fails or times out, in line with says_hosted(). HostNames can still
    // overrule it below when the watcher is KDE's and no host name is on the bus.
    bool hosted = true;
    if (reply) {
        GVariant* value = nullptr;
        // Unpacking "v" gives a reference of its own, so the value is released as well as the
        // reply.
        g_variant_get(reply, "(v)", &value);
        hosted = says_hosted(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    if (!current || !self->registered_) return;
    // While the bus's names are still on their way, their arrival asks again.
    if (const auto confirmed = self->hosts_->confirms(hosted, self->watcher_owner_))
        self->set_host_state(*confirmed ? HostState::Hosted : HostState::Unavailable);
}

// A host's bus name came or went, or KDE's daemon did: ask the watcher again.
void SniItem::on_hosts_changed() {
    // Without a registration there is nothing to ask about; on_registered() asks once there is
    // one.
    if (visible_ && registered_ && watcher_present_) query_host();
}

namespace {

// A property of the watcher, asked and waited for (null when it did not answer).
GVariant* watcher_property_now(GDBusConnection* bus, const char* name) {
    // Blocks the calling thread until the answer or the timeout. The caller owns the returned
    // value and must unref it.
    GVariant* reply =
        g_dbus_connection_call_sync(bus, watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", watcher_interface, name), G_VARIANT_TYPE("(v)"),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, watcher_timeout_ms, nullptr, nullptr);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

// Whether a watcher's list entry ("<bus name>", "<bus name>/<path>" or
// "<bus name><path>") names the item owning `name`.
bool names_item(std::string_view entry, std::string_view name) {
    // The character after the name has to be checked because unique names can be prefixes of each
    // other: ":1.4" matches ":1.4/StatusNotifierItem", but not ":1.42/StatusNotifierItem", where a
    // '2' follows. An empty name is refused, as every entry starts with it.
    return !name.empty() && entry.starts_with(name) &&
           (entry.size() == name.size() || entry[name.size()] == '/' || entry[name.size()] == ' ');
}

}  // namespace

HostState SniItem::host_state_now() const {
    // A settled state is returned without asking. The blocking questions below are for a
    // registration still under way, and their result is returned but not stored, so the handler
    // still hears of it through the asynchronous answer.
    if (host_state_ != HostState::Pending || !visible_ || !watcher_present_ || !name_owned_) return host_state_;
    // Still on its way: whether the watcher holds this item, and whether a host is there.
    bool listed = false;
    if (GVariant* items = watcher_property_now(bus_.get(), "RegisteredStatusNotifierItems")) {
        if (g_variant_is_of_type(items, G_VARIANT_TYPE_STRING_ARRAY)) {
            // A watcher may list the item by the connection's unique name instead of the name it
            // was registered with, so both are tried.
            const char* unique = g_dbus_connection_get_unique_name(bus_.get());
            GVariantIter iter;
            g_variant_iter_init(&iter, items);
            const gchar* entry = nullptr;
            // "&s" borrows the string from the list, which therefore must not be released before
            // the loop ends.
            while (!listed && g_variant_iter_next(&iter, "&s", &entry))
                listed = names_item(entry, bus_name_) || names_item(entry, unique ? unique : "");
        }
        g_variant_unref(items);
    }
    // An item the watcher does not list yet remains Pending, whatever the hosts are.
    if (!listed) return host_state_;
    GVariant* value = watcher_property_now(bus_.get(), "IsStatusNotifierHostRegistered");
    const bool hosted = hosts_->confirms_now(says_hosted(value), watcher_owner_);
    if (value) g_variant_unref(value);
    return hosted ? HostState::Hosted : HostState::Unavailable;
}

void SniItem::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* args, GDBusMethodInvocation* invocation, gpointer token) {
    SniItem* self = Lease<SniItem>::resolve(token);
    const std::string_view name = method;
    gint32 x = 0, y = 0;
    // Scroll carries an integer and a string, so its arguments must not be read with this format.
    if (name == "Activate" || name == "SecondaryActivate" || name == "ContextMenu") g_variant_get(args, "(ii)", &x, &y);
    g_dbus_method_invocation_return_value(invocation, nullptr);  // answer the host before acting
    if (!self || name == "Scroll") return;

    platform::TrayEvent event;
    event.kind = platform::TrayEventKind::Click;
    event.button_up = true;
    // A zero-size rectangle at the click. GtkTray replaces it with the pointer's position when
    // both coordinates are 0.
    event.rect = {static_cast<double>(x), static_cast<double>(y), 0, 0};
    event.button = name == "Activate"            ? platform::MouseButton::Left
                   : name == "SecondaryActivate" ? platform::MouseButton::Middle
                                                 : platform::MouseButton::Right;
    // Both handlers are copied before either runs: a click handler may replace the tray icon and
    // destroy this item, so self is not touched after the first call.
    const auto on_event = self->handlers_.on_event;
    const auto on_context_menu = self->handlers_.on_context_menu;
    if (on_event) on_event(event);
    if (name == "ContextMenu" && on_context_menu) on_context_menu();
}

GVariant* SniItem::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError** error, gpointer token) {
    SniItem* self = Lease<SniItem>::resolve(token);
    GVariant* value = self ? self->property(property) : nullptr;
    // GDBus expects an error whenever nullptr is returned. This covers an unknown name and an item
    // that is already gone.
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property '%s'", property);
    return value;
}

void SniItem::on_name_acquired(GDBusConnection*, const gchar*, gpointer token) {
    SniItem* self = Lease<SniItem>::resolve(token);
    if (!self) return;
    self->name_owned_ = true;
    self->try_register();
}

void SniItem::on_name_lost(GDBusConnection*, const gchar* name, gpointer token) {
    SniItem* self = Lease<SniItem>::resolve(token);
    // Nothing to do for a hidden item, which holds no name and has its state set by set_visible().
    if (!self || !self->visible_) return;
    g_debug("tray: lost the bus name %s", name);
    self->name_owned_ = false;
    // Remembered until the next set_visible(true), which requests a new name. Until then
    // on_watcher_appeared() does not try to register, as there is no name to hand over.
    self->name_lost_ = true;
    self->registered_ = false;
    self->cancel_retry();
    ++self->registration_;
    self->set_host_state(HostState::Unavailable);
}

void SniItem::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer token) {
    SniItem* self = Lease<SniItem>::resolve(token);
    if (!self) return;
    // The unique name of the watcher's owner, which HostNames needs to tell whether KDE's daemon
    // is the one answering.
    self->watcher_owner_ = owner ? owner : "";
    self->watcher_known_ = true;
    self->watcher_present_ = true;
    self->registered_ = false;
    self->retry_delay_ms_ = 0;
    if (!self->visible_ || self->name_lost_) return;
    // A new watcher (a panel started or restarted) knows nothing of us: register
    // again. Whatever shows the icon meanwhile (the fallback) stays until a host answers.
    self->try_register();
}

void SniItem::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer token) {
    SniItem* self = Lease<SniItem>::resolve(token);
    if (!self) return;
    self->watcher_owner_.clear();
    // Known but not present: this lets set_visible(true) report Unavailable at once rather than
    // wait.
    self->watcher_known_ = true;
    self->watcher_present_ = false;
    self->registered_ = false;
    self->cancel_retry();
    // An answer the old watcher still owes must not count for a later one.
    ++self->registration_;
    if (self->visible_) self->set_host_state(HostState::Unavailable);
}

void SniItem::on_host_registered(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                 gpointer token) {
    SniItem* self = Lease<SniItem>::resolve(token);
    if (!self || !self->visible_ || !self->name_owned_ || !self->watcher_present_) return;
    // An accepted item needs just the host question again; one that was refused or is still
    // unanswered is offered anew.
    if (self->registered_) {
        self->query_host();
    } else {
        // A panel just arrived: worth an attempt now rather than after the back-off.
        self->retry_delay_ms_ = 0;
        self->try_register();
    }
}

// One host left; the watcher may serve others, so ask rather than assume.
void SniItem::on_host_unregistered(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                   gpointer token) {
    SniItem* self = Lease<SniItem>::resolve(token);
    // An unregistered item can skip this, since a successful registration asks about hosts anyway.
    if (!self || !self->visible_ || !self->registered_) return;
    self->query_host();
}

}  // namespace kestrune::gtk::tray
