/*
 * Keeps the system's registered shortcut and app.state.active_shortcut in step. activate_shortcut
 * and deactivate_shortcut change the registration first and the state only afterwards, and
 * restore_shortcut picks one of them to undo a change. A press of the shortcut ends in
 * on_global_shortcut, which opens the timer window.
 */
#include "popover/shortcut.hpp"

#include "app/log.hpp"
#include "popover/window.hpp"

namespace kestrune::popover {

support::Status activate_shortcut(app::App& app, const std::string& normalized) {
    const auto previous = app.state.active_shortcut.get();
    // A shortcut that is already active is not registered a second time.
    if (previous == normalized) return {};

    if (const auto registered = app.platform.register_shortcut(normalized); !registered) {
        const std::string message =
            "Couldn't register " + normalized + " (" + registered.error() + "). It may be in use by another app.";
        app::log_line(app, "popover: " + message);
        return support::fail(message);
    }
    if (previous) {
        // The new shortcut is registered by now, so a failed release is logged and the change
        // still counts as done.
        if (const auto released = app.platform.unregister_shortcut(*previous); !released)
            app::log_line(app, "popover: old shortcut " + *previous + " stayed registered (" + released.error() + ")");
    }
    app.state.active_shortcut.set(normalized);
    app.state.last_shortcut_error.set(std::nullopt);
    return {};
}

support::Status deactivate_shortcut(app::App& app) {
    if (const auto previous = app.state.active_shortcut.get()) {
        if (const auto released = app.platform.unregister_shortcut(*previous); !released) {
            const std::string message = "Couldn't turn the shortcut off (" + released.error() + ").";
            app::log_line(app, "popover: " + message);
            // Returning before the state is cleared keeps active_shortcut naming the shortcut that
            // could not be released.
            return support::fail(message);
        }
    }
    app.state.active_shortcut.set(std::nullopt);
    app.state.last_shortcut_error.set(std::nullopt);
    return {};
}

void restore_shortcut(app::App& app, const std::optional<std::string>& previous) {
    const auto restored = previous ? activate_shortcut(app, *previous) : deactivate_shortcut(app);
    if (!restored) app::log_line(app, "popover: could not restore the shortcut (" + restored.error() + ")");
}

void on_global_shortcut(app::App& app, const std::string& /*shortcut*/, platform::ShortcutState state) {
    // Whichever shortcut fired, a press always shows (never hides) the timer window.
    if (state == platform::ShortcutState::Pressed) (void)show_popover(app);
}

}  // namespace kestrune::popover
