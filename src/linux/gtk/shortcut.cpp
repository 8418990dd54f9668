// The global shortcut: on X11 sessions, X11 key grabs on the root window
// (x11_keys); on Wayland sessions, where an X grab only fires while one of our
// own windows has the focus, the desktop's GlobalShortcuts portal
// (portal_shortcuts). Presses and releases are delivered to the shortcut hook
// on the main thread: after the X event has been handled, or as the portal's
// signal arrives.
#include <cstring>

#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/x11_keys.hpp"
#include "support/accelerator.hpp"

namespace kestrune::gtk {

namespace {

// The failure of every shortcut on a Wayland desktop without the portal.
std::string no_way_text(const std::string& reason) {
    return "this desktop offers no global shortcuts to programs (" + reason +
           "); use 'kestrune --show-timer' from the desktop's own shortcut settings";
}

bool wayland_session() {
    const char* type = g_getenv("XDG_SESSION_TYPE");
    const char* display = g_getenv("WAYLAND_DISPLAY");
    return (type != nullptr && std::strcmp(type, "wayland") == 0) || (display != nullptr && *display != '\0');
}

}  // namespace

support::Status GtkPlatform::register_shortcut(const std::string& normalized) {
    const auto accelerator = support::grab_accelerator(normalized);
    if (!accelerator) return support::fail(accelerator.error());
    if (wayland_session())
        return invoke_on_main([&]() -> support::Status { return register_portal_shortcut(normalized); });
    return invoke_on_main([&]() -> support::Status {
        if (shortcuts_.contains(normalized)) return {};
        const auto key = key_grab_of(*accelerator);
        if (!key) return support::fail(key.error());
        // Two texts can name one combination ("CTRL+F7", "CTRL+F07"): the X
        // grab is made by the first and released with the last.
        bool held = false;
        for (const auto& [text, grab] : shortcuts_) held = held || grab == *key;
        if (!held)
            if (const auto grabbed = grab_key(*key); !grabbed) return support::fail(grabbed.error());
        shortcuts_[normalized] = *key;
        watch_grabbed_keys([this](const KeyGrab& pressed_key, bool pressed) { on_grabbed_key(pressed_key, pressed); });
        return {};
    });
}

support::Status GtkPlatform::register_portal_shortcut(const std::string& normalized) {
    if (!portal_shortcuts_) {
        // Looked for again at every registration: the desktop may start its
        // portal after us.
        auto portal = PortalShortcuts::open(
            [this](const std::string& shortcut, bool pressed) {
                if (hooks_.shortcut && !exiting_)
                    hooks_.shortcut(shortcut,
                                    pressed ? platform::ShortcutState::Pressed : platform::ShortcutState::Released);
            },
            [this](const std::string& message) {
                if (hooks_.log) hooks_.log(message);
            });
        if (!portal) {
            const std::string text = no_way_text(portal.error());
            if (!std::exchange(no_shortcut_way_logged_, true) && hooks_.log) hooks_.log("shortcut: " + text);
            return support::fail(text);
        }
        portal_shortcuts_ = std::move(*portal);
    }
    return portal_shortcuts_->bind(normalized);
}

support::Status GtkPlatform::unregister_shortcut(const std::string& normalized) {
    return invoke_on_main([&]() -> support::Status {
        if (portal_shortcuts_ && portal_shortcuts_->holds(normalized)) return portal_shortcuts_->release(normalized);
        const auto it = shortcuts_.find(normalized);
        if (it == shortcuts_.end()) return support::fail(normalized + " is not registered");
        const KeyGrab key = it->second;
        shortcuts_.erase(it);
        for (const auto& [text, grab] : shortcuts_)
            if (grab == key) return {};
        ungrab_key(key);
        return {};
    });
}

void GtkPlatform::on_grabbed_key(const KeyGrab& key, bool pressed) {
    for (const auto& [text, grab] : shortcuts_) {
        if (grab != key) continue;
        // Not from inside the X event filter: the handler shows and focuses windows.
        gtk::post_to_main([this, text = text, pressed] {
            if (hooks_.shortcut)
                hooks_.shortcut(text, pressed ? platform::ShortcutState::Pressed : platform::ShortcutState::Released);
        });
        return;
    }
}

}  // namespace kestrune::gtk
