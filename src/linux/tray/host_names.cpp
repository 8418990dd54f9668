/*
 * Keeps a picture of which host names are on the bus and who owns the two kded names, and checks a
 * watcher's claim against it. The picture starts from a ListNames reply and two name watches, and
 * owner-change signals keep the host names current. Until the list and both watches have reported,
 * confirms() gives no answer and the callback stays silent; confirms_now() fills the gaps with
 * blocking calls instead. The GLib callbacks reach the object through lease tokens, which resolve
 * to null once it is gone.
 */
#include "linux/tray/host_names.hpp"

#include <string_view>
#include <utility>

namespace kestrune::gtk::tray {

namespace {

constexpr int bus_timeout_ms = 5000;
constexpr const char* dbus_name = "org.freedesktop.DBus";
constexpr const char* dbus_path = "/org/freedesktop/DBus";

// The bare prefix does not count: at least one character must follow it.
bool is_host_name(std::string_view name) {
    return name.starts_with(host_name_prefix) && name.size() > std::string_view(host_name_prefix).size();
}

// The index is shared by kded_names, kded_owner_, kded_known_ and kded_watch_; -1 means neither
// name.
int kded_index(std::string_view name) {
    for (int i = 0; i < 2; ++i)
        if (name == kded_names[i]) return i;
    return -1;
}

// The host names in a ListNames reply.
std::set<std::string> host_names_in(GVariant* reply) {
    std::set<std::string> found;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(as)", &iter);
    const gchar* name = nullptr;
    // "&s" lends a string owned by the reply, so the set stores a copy.
    while (g_variant_iter_next(iter, "&s", &name))
        if (is_host_name(name)) found.emplace(name);
    g_variant_iter_free(iter);
    return found;
}

}  // namespace

// A watcher's no is never overturned. Its yes fails only for kded with no host name on the bus.
bool host_confirmed(bool watcher_says, bool watcher_is_kded, bool host_name_on_bus) {
    return watcher_says && (!watcher_is_kded || host_name_on_bus);
}

HostNames::HostNames(GDBusConnection* bus, std::function<void()> changed)
    : bus_(ObjectRef<GDBusConnection>::ref(bus)), changed_(std::move(changed)) {
    // Subscribed before the names are asked for: the bus answers in order, so
    // the list takes in every change reported before it, and the changes
    // reported after it come after it.
    owner_signal_id_ = g_dbus_connection_signal_subscribe(bus, dbus_name, dbus_name, "NameOwnerChanged", dbus_path,
                                                          "org.kde", G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
                                                          on_owner_changed, lease_.token(), Lease<HostNames>::drop);
    // An async call has no destroy notify for its user data, so on_names drops this token itself.
    g_dbus_connection_call(bus, dbus_name, dbus_path, dbus_name, "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                           G_DBUS_CALL_FLAGS_NONE, bus_timeout_ms, nullptr, on_names, lease_.token());
    // A watch reports the name as appeared or vanished at the start too, so both become known even
    // where no kded runs.
    for (int i = 0; i < 2; ++i)
        kded_watch_[i] =
            g_bus_watch_name_on_connection(bus, kded_names[i], G_BUS_NAME_WATCHER_FLAGS_NONE, on_kded_appeared,
                                           on_kded_vanished, lease_.token(), Lease<HostNames>::drop);
}

HostNames::~HostNames() {
    // The ListNames call is not cancelled: its reply may come after this, and must then resolve to
    // null.
    lease_.revoke();
    if (owner_signal_id_) g_dbus_connection_signal_unsubscribe(bus_.get(), owner_signal_id_);
    for (const guint watch : kded_watch_)
        if (watch) g_bus_unwatch_name(watch);
}

// An empty kded_owner_ means nobody owns that name, so an empty owner must not match it.
bool HostNames::watcher_is_kded(const std::string& owner) const {
    return !owner.empty() && (owner == kded_owner_[0] || owner == kded_owner_[1]);
}

std::optional<bool> HostNames::confirms(bool watcher_says, const std::string& watcher_owner) const {
    if (!known()) return std::nullopt;
    return host_confirmed(watcher_says, watcher_is_kded(watcher_owner), !host_names_.empty());
}

// Asks only for what is still unknown, in up to three calls of at most 5 s each, so 15 s at worst.
// A failed call also counts as known, so the next query does not wait again. The callback is not
// run, as the caller gets the answer directly.
bool HostNames::confirms_now(bool watcher_says, const std::string& watcher_owner) {
    if (!names_known_) {
        if (GVariant* reply = g_dbus_connection_call_sync(bus_.get(), dbus_name, dbus_path, dbus_name, "ListNames",
                                                          nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                          bus_timeout_ms, nullptr, nullptr)) {
            host_names_ = host_names_in(reply);
            g_variant_unref(reply);
        }
        names_known_ = true;
    }
    for (int i = 0; i < 2; ++i) {
        if (kded_known_[i]) continue;
        // The call fails when nobody owns the name, which leaves the owner empty.
        kded_owner_[i].clear();
        if (GVariant* reply = g_dbus_connection_call_sync(bus_.get(), dbus_name, dbus_path, dbus_name, "GetNameOwner",
                                                          g_variant_new("(s)", kded_names[i]), G_VARIANT_TYPE("(s)"),
                                                          G_DBUS_CALL_FLAGS_NONE, bus_timeout_ms, nullptr, nullptr)) {
            const gchar* owner = nullptr;
            g_variant_get(reply, "(&s)", &owner);
            kded_owner_[i] = owner;
            g_variant_unref(reply);
        }
        kded_known_[i] = true;
    }
    // Both are known by now.
    return confirms(watcher_says, watcher_owner).value_or(watcher_says);
}

void HostNames::notify() {
    if (!known() || !changed_) return;
    // Runs a copy, so the callable stays alive even if the handler destroys this object.
    const auto changed = changed_;
    changed();
}

// Only the step between no host and some host changes the answer: going from one name to two is
// silent, from one to none notifies.
void HostNames::note_host_name(const std::string& name, bool owned) {
    const bool before = !host_names_.empty();
    if (owned)
        host_names_.insert(name);
    else
        host_names_.erase(name);
    if (before != !host_names_.empty()) notify();
}

void HostNames::note_kded(const gchar* name, const gchar* owner) {
    const int i = kded_index(name);
    if (i < 0) return;
    const std::string now = owner ? owner : "";
    // The first report counts as a change even with no owner, since it may be the one that
    // completes known().
    const bool changed = !kded_known_[i] || kded_owner_[i] != now;
    kded_owner_[i] = now;
    kded_known_[i] = true;
    if (changed) notify();
}

void HostNames::on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* args, gpointer token) {
    HostNames* self = Lease<HostNames>::resolve(token);
    if (!self) return;
    const gchar* name = nullptr;
    const gchar* old_owner = nullptr;
    const gchar* new_owner = nullptr;
    g_variant_get(args, "(&s&s&s)", &name, &old_owner, &new_owner);
    // An empty new owner means the name has left the bus. Other org.kde names arrive here too and
    // are skipped.
    if (is_host_name(name)) self->note_host_name(name, new_owner[0] != '\0');
}

void HostNames::on_names(GObject* source, GAsyncResult* result, gpointer token) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    HostNames* self = Lease<HostNames>::resolve(token);
    Lease<HostNames>::drop(token);
    if (error) {
        g_debug("tray: the bus did not list its names: %s", error->message);
        g_error_free(error);
    }
    if (!self) {
        if (reply) g_variant_unref(reply);
        return;
    }
    const bool before = !self->host_names_.empty();
    const bool first = !self->names_known_;
    if (reply) {
        self->host_names_ = host_names_in(reply);
        g_variant_unref(reply);
    }
    // Set even when the call failed, or confirms() would withhold its answer for good; the set
    // then holds what the signals have reported.
    self->names_known_ = true;
    if (first || before != !self->host_names_.empty()) self->notify();
}

void HostNames::on_kded_appeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer token) {
    if (HostNames* self = Lease<HostNames>::resolve(token)) self->note_kded(name, owner);
}

void HostNames::on_kded_vanished(GDBusConnection*, const gchar* name, gpointer token) {
    if (HostNames* self = Lease<HostNames>::resolve(token)) self->note_kded(name, nullptr);
}

}  // namespace kestrune::gtk::tray
