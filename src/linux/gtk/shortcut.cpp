// The global shortcut: X11 key grabs on the root window (x11_keys). Presses
// and releases are delivered to the shortcut hook on the main thread, after
// the X event has been handled.
#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/x11_keys.hpp"
#include "support/accelerator.hpp"

namespace kestrune::gtk {

support::Status GtkPlatform::register_shortcut(const std::string& normalized) {
    const auto accelerator = support::grab_accelerator(normalized);
    if (!accelerator) return support::fail(accelerator.error());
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

support::Status GtkPlatform::unregister_shortcut(const std::string& normalized) {
    return invoke_on_main([&]() -> support::Status {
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
