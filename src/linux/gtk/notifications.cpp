// Desktop notifications: GNotification sent through the GtkApplication, which
// speaks org.freedesktop.Notifications (or GNOME's own service, or the
// notification portal in a sandbox). Buttons and the click are the
// application action "notification-action" with "<notification id>.<action id>"
// as its target (only the notification id for the click). Each carries the
// program's icon.
#include <gio/gio.h>

#include "linux/gtk/desktop_files.hpp"
#include "linux/gtk/gtk_platform.hpp"
#include "linux/tray/icon_theme_dir.hpp"

namespace kestrune::gtk {

namespace {

constexpr const char* action_name = "notification-action";
constexpr const char* detailed_prefix = "app.";
constexpr int service_timeout_ms = 2000;

// Whether GLib's notifications reach anybody: GLib sends them to the portal
// in a sandbox, else to org.gtk.Notifications when owned, else to
// org.freedesktop.Notifications, which the bus may start on demand. GLib
// reports no failure itself, so the bus is asked (from a worker thread).
support::Status notification_service_answers() {
    if (g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS)) return {};
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::string reason = error != nullptr ? error->message : "no session bus";
        g_clear_error(&error);
        return support::fail(reason);
    }
    const auto call = [bus](const char* method, GVariant* parameters, const char* reply_type) -> GVariant* {
        GError* failure = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, parameters,
            G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, service_timeout_ms, nullptr, &failure);
        if (failure != nullptr) g_error_free(failure);
        return reply;
    };
    bool found = false;
    for (const char* name : {"org.gtk.Notifications", "org.freedesktop.Notifications"}) {
        if (GVariant* owned = call("NameHasOwner", g_variant_new("(s)", name), "(b)")) {
            gboolean has_owner = FALSE;
            g_variant_get(owned, "(b)", &has_owner);
            g_variant_unref(owned);
            if (has_owner) found = true;
        }
        if (found) break;
    }
    if (!found) {
        if (GVariant* names = call("ListActivatableNames", nullptr, "(as)")) {
            GVariantIter* iter = nullptr;
            const char* name = nullptr;
            g_variant_get(names, "(as)", &iter);
            while (g_variant_iter_next(iter, "&s", &name))
                if (g_strcmp0(name, "org.freedesktop.Notifications") == 0) found = true;
            g_variant_iter_free(iter);
            g_variant_unref(names);
        }
    }
    g_object_unref(bus);
    if (!found) return support::fail("no notification service on the session bus");
    return {};
}

// The program's icon as the notification service can find it: the themed
// name for an installed program (its package put the icon in the system's
// theme); else the icon file that comes with the program (a portable folder,
// the build tree), which is in no theme the service looks in. Either reaches
// the service as the notification's "image-path" hint.
GIcon* notification_icon(const platform::ShellConfig& config) {
    const std::string name = icon_name(config);
    if (!packaged_entry_starts_this_program(desktop_file_id(config))) {
        if (const std::string dir = tray::icon_theme_dir(name); !dir.empty()) {
            GCharPtr path(
                g_build_filename(dir.c_str(), "hicolor", "scalable", "apps", (name + ".svg").c_str(), nullptr));
            GFile* file = g_file_new_for_path(path.get());
            GIcon* icon = g_file_icon_new(file);
            g_object_unref(file);
            return icon;
        }
    }
    return g_themed_icon_new(name.c_str());
}

std::string target_of(const std::string& notification_id, const std::string& action_id) {
    return action_id.empty() ? notification_id : notification_id + "." + action_id;
}

}  // namespace

void GtkPlatform::on_notification_action(platform::NotificationHandler handler) {
    invoke_on_main([this, &handler] {
        notification_handler_ = std::move(handler);
        if (!application_) return;
        GActionMap* actions = G_ACTION_MAP(application_.get());
        if (g_action_map_lookup_action(actions, action_name) != nullptr) return;
        GSimpleAction* action = g_simple_action_new(action_name, G_VARIANT_TYPE_STRING);
        connect<void(GSimpleAction*, GVariant*)>(action, "activate", [this](GSimpleAction*, GVariant* parameter) {
            if (parameter == nullptr || !notification_handler_) return;
            const std::string target = g_variant_get_string(parameter, nullptr);
            const auto dot = target.find('.');
            if (dot == std::string::npos)
                notification_handler_(target, platform::notification_clicked);
            else
                notification_handler_(target.substr(0, dot), target.substr(dot + 1));
        });
        g_action_map_add_action(actions, G_ACTION(action));
        g_object_unref(action);
    });
}

support::Status GtkPlatform::show_notification(const platform::Notification& notification) {
    if (auto answers = notification_service_answers(); !answers) return answers;
    return invoke_on_main([this, &notification]() -> support::Status {
        if (!application_ || !g_application_get_is_registered(G_APPLICATION(application_.get())))
            return support::fail("the application is not registered on the session bus");
        GNotification* shown = g_notification_new(notification.title.c_str());
        g_notification_set_body(shown, notification.body.c_str());
        GIcon* icon = notification_icon(config_);
        g_notification_set_icon(shown, icon);
        g_object_unref(icon);
        const std::string detailed = std::string(detailed_prefix) + action_name;
        g_notification_set_default_action_and_target(shown, detailed.c_str(), "s",
                                                     target_of(notification.id, "").c_str());
        for (const auto& action : notification.actions)
            g_notification_add_button_with_target(shown, action.label.c_str(), detailed.c_str(), "s",
                                                  target_of(notification.id, action.id).c_str());
        g_application_send_notification(G_APPLICATION(application_.get()), notification.id.c_str(), shown);
        g_object_unref(shown);
        return {};
    });
}

void GtkPlatform::withdraw_notification(const std::string& id) {
    invoke_on_main([this, &id] {
        if (application_ && g_application_get_is_registered(G_APPLICATION(application_.get())))
            g_application_withdraw_notification(G_APPLICATION(application_.get()), id.c_str());
    });
}

}  // namespace kestrune::gtk
