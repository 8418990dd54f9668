#include "linux/gtk/portal_shortcuts.hpp"

#include <algorithm>

#include "linux/gtk/xdg_trigger.hpp"

namespace kestrune::gtk {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* request_interface = "org.freedesktop.portal.Request";
constexpr const char* session_interface = "org.freedesktop.portal.Session";
constexpr const char* request_prefix = "/org/freedesktop/portal/desktop/request/";

// The one shortcut a session binds, and what the desktop's settings call it.
constexpr const char* shortcut_id = "show-timer";
constexpr const char* shortcut_description = "Show the timer window";

// How long the desktop may take to answer; it may ask the user first.
constexpr int answer_timeout_ms = 30000;
constexpr int call_timeout_ms = 10000;
constexpr int close_timeout_ms = 2000;

void unref_variant(GVariant* value) {
    if (value != nullptr) g_variant_unref(value);
}
using VariantPtr = std::unique_ptr<GVariant, decltype(&unref_variant)>;
VariantPtr hold(GVariant* value) { return {value, &unref_variant}; }

// What a Response's code means, for a failure text.
std::string refusal_text(guint32 code) {
    if (code == 1) return "the desktop's shortcut request was declined";
    return "the desktop refused the shortcut";
}

// A text or object-path value of a{sv} results (the portal has sent both for handles).
std::string path_or_text(GVariant* results, const char* key) {
    VariantPtr value = hold(g_variant_lookup_value(results, key, nullptr));
    if (!value) return {};
    if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH))
        return g_variant_get_string(value.get(), nullptr);
    return {};
}

// The trigger the desktop gave the shortcut `id` in an a(sa{sv}) list; false when it is not there.
bool trigger_of(GVariant* shortcuts, const char* id, std::string& trigger) {
    if (shortcuts == nullptr || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) return false;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* name = nullptr;
    GVariant* options = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &name, &options)) {
        VariantPtr held = hold(options);
        if (std::string(name) != id) continue;
        const char* description = nullptr;
        trigger = g_variant_lookup(held.get(), "trigger_description", "&s", &description) ? description : "";
        return true;
    }
    return false;
}

// A GError's message without the remote error's name GDBus puts before it.
std::string dbus_error(GError* error) {
    if (error != nullptr) g_dbus_error_strip_remote_error(error);
    return take_error(error);
}

// The one shortcut to bind, as a(sa{sv}) (a floating reference).
GVariant* shortcut_list(const std::string& trigger) {
    GVariantBuilder wanted;
    g_variant_builder_init(&wanted, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&wanted, "{sv}", "description", g_variant_new_string(shortcut_description));
    g_variant_builder_add(&wanted, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut_id, &wanted);
    return g_variant_builder_end(&shortcuts);
}

std::string assigned_text(const std::string& trigger) {
    return trigger.empty() ? "no keys yet (they can be set in the desktop's keyboard settings)" : trigger;
}

}  // namespace

support::Result<std::unique_ptr<PortalShortcuts>> PortalShortcuts::open(Handler handler, Log log) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) return support::fail("no session bus: " + dbus_error(error));
    std::unique_ptr<PortalShortcuts> portal(new PortalShortcuts(std::move(handler), std::move(log)));
    portal->bus_ = ObjectRef<GDBusConnection>::adopt(bus);
    // The portal knows its interfaces; a desktop without a back end for
    // shortcuts has no GlobalShortcuts interface (the bus starts the portal
    // itself where it is installed).
    GVariant* reply =
        g_dbus_connection_call_sync(bus, portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"),
                                    G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &error);
    if (reply == nullptr) return support::fail("no GlobalShortcuts portal: " + dbus_error(error));
    g_variant_unref(reply);

    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    portal->sender_ = sender;
    portal->subscribe();
    return portal;
}

PortalShortcuts::~PortalShortcuts() {
    close_all();
    if (name_watch_ != 0) g_bus_unwatch_name(name_watch_);
    for (const guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
}

void PortalShortcuts::subscribe() {
    const auto on_signal = [](GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                              const gchar* signal, GVariant* parameters, gpointer data) {
        static_cast<PortalShortcuts*>(data)->on_signal(path, interface, signal, parameters);
    };
    for (const char* signal : {"Activated", "Deactivated", "ShortcutsChanged"})
        subscriptions_.push_back(
            g_dbus_connection_signal_subscribe(bus_.get(), portal_name, shortcuts_interface, signal, portal_path,
                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr));
    // The desktop may end a session on its own.
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(bus_.get(), portal_name, session_interface, "Closed",
                                                                nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
                                                                this, nullptr));
    name_watch_ = g_bus_watch_name_on_connection(
        bus_.get(), portal_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            static_cast<PortalShortcuts*>(data)->on_portal_back();
        },
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<PortalShortcuts*>(data)->on_portal_gone(); },
        this, nullptr);
}

std::string PortalShortcuts::next_token(const char* kind) {
    return std::string("kestrune_") + kind + std::to_string(++tokens_);
}

support::Result<GVariant*> PortalShortcuts::request(const char* method, GVariant* parameters,
                                                    const std::string& token) {
    struct Answer {
        bool done = false;
        bool timed_out = false;
        guint32 code = 2;
        GVariant* results = nullptr;
    } answer;
    const std::string request_path = request_prefix + sender_ + "/" + token;

    // Only this answer is dispatched while we wait: the subscription and the
    // time-out belong to a context of their own. The subscription is made
    // before the call, so an answer sent at once is not missed.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus_.get(), portal_name, request_interface, "Response", request_path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            if (answer->done || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
            g_variant_get(parameters, "(u@a{sv})", &answer->code, &answer->results);
            answer->done = true;
        },
        &answer, nullptr);
    g_main_context_pop_thread_default(context);

    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_.get(), portal_name, portal_path, shortcuts_interface, method,
                                                  parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  call_timeout_ms, nullptr, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        GSource* timeout = g_timeout_source_new(answer_timeout_ms);
        g_source_set_callback(
            timeout,
            [](gpointer data) -> gboolean {
                static_cast<Answer*>(data)->timed_out = true;
                return G_SOURCE_REMOVE;
            },
            &answer, nullptr);
        g_source_attach(timeout, context);
        while (!answer.done && !answer.timed_out) g_main_context_iteration(context, TRUE);
        g_source_destroy(timeout);
        g_source_unref(timeout);
    }
    g_dbus_connection_signal_unsubscribe(bus_.get(), subscription);
    // Whatever the context still holds (an unsubscribed signal's delivery) goes with it.
    while (g_main_context_iteration(context, FALSE)) {}
    g_main_context_unref(context);

    if (reply == nullptr) return support::fail(dbus_error(error));
    VariantPtr results = hold(answer.results);
    if (!answer.done)
        return support::fail("the desktop did not answer within " + std::to_string(answer_timeout_ms / 1000) + " s");
    if (answer.code != 0) return support::fail(refusal_text(answer.code));
    return results.release();
}

support::Result<std::string> PortalShortcuts::create_session(const std::string& trigger) {
    const std::string token = next_token("request");
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(next_token("session").c_str()));
    // Plasma 5.27 takes a session's shortcuts when it is created and binds
    // only those; other desktops ignore the option and take them at binding.
    g_variant_builder_add(&options, "{sv}", "shortcuts", shortcut_list(trigger));
    const auto results = request("CreateSession", g_variant_new("(a{sv})", &options), token);
    if (!results) return support::fail(results.error());
    VariantPtr held = hold(*results);
    std::string session = path_or_text(held.get(), "session_handle");
    if (!g_variant_is_object_path(session.c_str())) return support::fail("the desktop gave no session");
    return session;
}

support::Result<std::string> PortalShortcuts::bind_session(const std::string& shortcut) {
    const auto trigger = xdg_trigger(shortcut);
    if (!trigger) return support::fail(trigger.error());
    auto session = create_session(*trigger);
    if (!session) return support::fail(session.error());

    const std::string token = next_token("request");
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    const auto results =
        request("BindShortcuts",
                g_variant_new("(o@a(sa{sv})sa{sv})", session->c_str(), shortcut_list(*trigger), "", &options), token);
    if (!results) {
        close_session(*session);
        return support::fail(results.error());
    }
    VariantPtr held = hold(*results);
    VariantPtr bound = hold(g_variant_lookup_value(held.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
    std::string assigned;
    if (!trigger_of(bound.get(), shortcut_id, assigned)) {
        close_session(*session);
        return support::fail("the desktop did not bind it");
    }
    log_("shortcut: the desktop bound " + shortcut + " to " + assigned_text(assigned));
    return session;
}

void PortalShortcuts::close_session(const std::string& session) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus_.get(), portal_name, session.c_str(), session_interface, "Close", nullptr,
                                    nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, close_timeout_ms, nullptr, &error);
    if (reply != nullptr)
        g_variant_unref(reply);
    else if (!portal_away_)
        log_("shortcut: the shortcut's session did not close (" + dbus_error(error) + ")");
    else
        g_error_free(error);
}

support::Status PortalShortcuts::bind(const std::string& shortcut) {
    if (holds(shortcut)) return {};
    if (portal_away_) return support::fail("the desktop's portal is not running");
    auto session = bind_session(shortcut);
    if (!session) return support::fail(session.error());
    bindings_.push_back({shortcut, std::move(*session)});
    return {};
}

support::Status PortalShortcuts::release(const std::string& shortcut) {
    const auto it = std::find_if(bindings_.begin(), bindings_.end(),
                                 [&](const Binding& binding) { return binding.shortcut == shortcut; });
    if (it == bindings_.end()) return support::fail(shortcut + " is not registered");
    // Forgotten first: a press of it that is still on its way no longer counts.
    const std::string session = it->session;
    bindings_.erase(it);
    if (!session.empty()) close_session(session);
    return {};
}

bool PortalShortcuts::holds(const std::string& shortcut) const {
    return std::any_of(bindings_.begin(), bindings_.end(),
                       [&](const Binding& binding) { return binding.shortcut == shortcut; });
}

void PortalShortcuts::close_all() {
    auto bindings = std::exchange(bindings_, {});
    for (const auto& binding : bindings)
        if (!binding.session.empty() && !portal_away_) close_session(binding.session);
}

PortalShortcuts::Binding* PortalShortcuts::binding_of_session(const std::string& session) {
    for (auto& binding : bindings_)
        if (!binding.session.empty() && binding.session == session) return &binding;
    return nullptr;
}

void PortalShortcuts::on_signal(const char* path, const char* interface, const char* signal, GVariant* parameters) {
    const std::string name = signal;
    if (std::string(interface) == session_interface) {
        if (Binding* binding = binding_of_session(path)) {
            log_("shortcut: the desktop ended the session of " + binding->shortcut +
                 "; it is bound again when the portal restarts or the shortcut is set again");
            binding->session.clear();
        }
        return;
    }
    if (name == "Activated" || name == "Deactivated") {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
        const char* session = nullptr;
        const char* id = nullptr;
        g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
        const Binding* binding = binding_of_session(session);
        if (binding == nullptr || std::string(id) != shortcut_id) return;
        handler_(binding->shortcut, name == "Activated");
        return;
    }
    if (name == "ShortcutsChanged") {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
        const char* session = nullptr;
        GVariant* shortcuts = nullptr;
        g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
        VariantPtr held = hold(shortcuts);
        const Binding* binding = binding_of_session(session);
        std::string assigned;
        if (binding != nullptr && trigger_of(held.get(), shortcut_id, assigned))
            log_("shortcut: the desktop changed " + binding->shortcut + " to " + assigned_text(assigned));
    }
}

void PortalShortcuts::on_portal_gone() {
    if (portal_away_) return;
    portal_away_ = true;
    // Its sessions went with it.
    for (auto& binding : bindings_) binding.session.clear();
    if (!bindings_.empty())
        log_("shortcut: the desktop's portal went away; the shortcut is bound again when it is back");
}

void PortalShortcuts::on_portal_back() {
    if (!std::exchange(portal_away_, false)) return;
    // Presses of the sessions bound so far go nowhere: every shortcut on a new one.
    for (auto& binding : bindings_) {
        if (!binding.session.empty()) continue;
        auto session = bind_session(binding.shortcut);
        if (session)
            binding.session = std::move(*session);
        else
            log_("shortcut: " + binding.shortcut + " could not be bound again (" + session.error() + ")");
    }
}

}  // namespace kestrune::gtk
