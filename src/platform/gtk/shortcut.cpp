// The global shortcut through libkeybinder (X11 key grabs). Presses are
// delivered to the shortcut hook on the main thread.
#include <keybinder.h>

#include "platform/gtk/gtk_platform.hpp"
#include "support/accelerator.hpp"

namespace kestrune::gtk {

namespace {

// Travels through keybinder's untyped data pointer, since the C callback can capture nothing
// itself.
struct Binding {
    GtkPlatform* platform;
    std::function<void()> pressed;
};

}  // namespace

platform::Status GtkPlatform::register_shortcut(const std::string& normalized) {
    const auto accelerator = support::keybinder_accelerator(normalized);
    if (!accelerator) return platform::fail(accelerator.error());
    // Capturing by reference works because invoke_on_main returns only after the lambda has run.
    return invoke_on_main([&]() -> platform::Status {
        {
            std::lock_guard lock(shortcuts_mutex_);
            // Registering the same name again succeeds without a second grab, so one press is not
            // reported twice.
            if (shortcuts_.contains(normalized)) return {};
        }
        auto* binding = new Binding{this, [this, normalized] {
                                        // The hook is looked up at each press, and the name is
                                        // copied because the binding outlives this call.
                                        if (hooks_.shortcut) hooks_.shortcut(normalized, platform::ShortcutState::Pressed);
                                    }};
        const gboolean bound = keybinder_bind_full(
            accelerator->c_str(), [](const char*, void* data) { static_cast<Binding*>(data)->pressed(); }, binding,
            [](gpointer data) { delete static_cast<Binding*>(data); });
        if (!bound)
            return platform::fail("the key combination " + *accelerator + " could not be grabbed (another program may hold it)");
        // Noted only after the grab succeeded, so a failed name can be tried again. The lock is
        // not held during the grab itself.
        std::lock_guard lock(shortcuts_mutex_);
        shortcuts_[normalized] = *accelerator;
        return {};
    });
}

platform::Status GtkPlatform::unregister_shortcut(const std::string& normalized) {
    return invoke_on_main([&]() -> platform::Status {
        std::string accelerator;
        {
            std::lock_guard lock(shortcuts_mutex_);
            const auto it = shortcuts_.find(normalized);
            if (it == shortcuts_.end()) return platform::fail(normalized + " is not registered");
            accelerator = it->second;
            shortcuts_.erase(it);
        }
        // Uses the accelerator stored at registration, after the lock is released.
        keybinder_unbind_all(accelerator.c_str());
        return {};
    });
}

}  // namespace kestrune::gtk
