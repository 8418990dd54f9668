#include "popover/prefs.hpp"

#include <filesystem>

#include "app/log.hpp"
#include "app/settings_file.hpp"
#include "popover/shortcut.hpp"
#include "popover/shortcut_grammar.hpp"
#include "popover/window.hpp"

namespace kestrune::popover {

namespace {

constexpr const char* no_place_to_read = "Kestrune couldn't find a place to read timer settings.";
constexpr const char* no_place_to_save = "Kestrune couldn't find a place to save timer settings.";
constexpr const char* could_not_read = "Couldn't read timer settings.";
constexpr const char* could_not_save = "Couldn't save timer settings.";
constexpr const char* not_json = "Timer settings aren't valid JSON.";
constexpr const char* not_object = "Timer settings aren't an object.";
constexpr const char* bad_on_top = "alwaysOnTop has to be true or false.";
constexpr const char* bad_shortcut = "shortcut has to be text or null.";
constexpr const char* saved_not_active = "The shortcut is saved but not active.";

// The directory is made before either a read or a write.
std::optional<std::filesystem::path> prefs_path(app::App& app) {
    return app::settings_file_path(app, prefs_file_name, /*create=*/true);
}

}  // namespace

support::Result<PopoverPrefs> prefs_from_text(std::string_view text) {
    const auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return support::fail(not_json);
    if (!value.is_object()) return support::fail(not_object);
    PopoverPrefs prefs;
    if (const auto it = value.find("alwaysOnTop"); it != value.end()) {
        if (!it->is_boolean()) return support::fail(bad_on_top);
        prefs.always_on_top = it->get<bool>();
    }
    if (const auto it = value.find("shortcut"); it != value.end() && !it->is_null()) {
        if (!it->is_string()) return support::fail(bad_shortcut);
        auto normalized = normalize_shortcut(it->get_ref<const std::string&>());
        if (!normalized) return support::fail(normalized.error());
        prefs.shortcut = std::move(*normalized);
    }
    return prefs;
}

std::string prefs_file_text(const PopoverPrefs& prefs) {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["alwaysOnTop"] = prefs.always_on_top;
    root["shortcut"] = prefs.shortcut ? nlohmann::ordered_json(*prefs.shortcut) : nlohmann::ordered_json(nullptr);
    return root.dump();
}

support::Result<PopoverPrefs> load_popover_prefs(app::App& app) {
    const auto path = prefs_path(app);
    if (!path) return support::fail(no_place_to_read);
    const auto text = app::read_prefs_text(app, *path, "popover", could_not_read);
    if (!text) return support::fail(text.error());
    const std::optional<std::string>& found = *text;
    if (!found) return PopoverPrefs{};
    auto prefs = prefs_from_text(*found);
    if (!prefs) app::log_line(app, "popover: prefs rejected (" + prefs.error() + ")");
    return prefs;
}

support::Status save_popover_prefs(app::App& app, const PopoverPrefs& prefs) {
    const auto path = prefs_path(app);
    if (!path) return support::fail(no_place_to_save);
    std::string text;
    try {
        text = prefs_file_text(prefs);
    } catch (const std::exception& error) {  // a shortcut that is not UTF-8 cannot be written as JSON
        app::log_line(app, std::string("popover: prefs did not serialize (") + error.what() + ")");
        return support::fail(could_not_save);
    }
    return app::write_prefs_text(app, *path, text, "popover", could_not_save);
}

platform::CommandAnswer popover_prefs_view(app::App& app, const PopoverPrefs& prefs) {
    platform::CommandAnswer error = nullptr;
    if (prefs.shortcut && app.state.active_shortcut.get() != prefs.shortcut) {
        const auto last = app.state.last_shortcut_error.get();
        error = last ? *last : std::string(saved_not_active);
    }
    platform::CommandAnswer view = platform::CommandAnswer::object();
    view["alwaysOnTop"] = prefs.always_on_top;
    view["alwaysOnTopApplies"] = true;
    view["shortcut"] = prefs.shortcut ? platform::CommandAnswer(*prefs.shortcut) : platform::CommandAnswer(nullptr);
    view["shortcutError"] = error;
    return view;
}

support::Result<platform::CommandAnswer> set_popover_prefs(app::App& app, std::optional<bool> always_on_top,
                                                           std::optional<std::string> shortcut, bool set_shortcut) {
    const auto current = load_popover_prefs(app);
    if (!current) return support::fail(current.error());

    PopoverPrefs next = *current;
    next.always_on_top = always_on_top.value_or(current->always_on_top);

    if (set_shortcut) {
        std::optional<std::string> normalized;
        if (shortcut) {
            auto parsed = normalize_shortcut(*shortcut);
            if (!parsed) return support::fail(parsed.error());
            normalized = std::move(*parsed);
        }
        if (normalized) {
            if (const auto activated = activate_shortcut(app, *normalized); !activated)
                return support::fail(activated.error());
        } else if (const auto deactivated = deactivate_shortcut(app); !deactivated) {
            return support::fail(deactivated.error());
        }
        next.shortcut = normalized;
    }

    if (next == *current) return popover_prefs_view(app, next);

    if (const auto saved = save_popover_prefs(app, next); !saved) {
        restore_shortcut(app, current->shortcut);
        return support::fail(saved.error());
    }
    if (next.always_on_top != current->always_on_top) {
        if (const auto applied = set_popover_on_top(app, next.always_on_top); !applied) {
            if (save_popover_prefs(app, *current))
                restore_shortcut(app, current->shortcut);
            else
                app::log_line(app, "popover: on-top change failed and the previous setting could not be written back");
            return support::fail(applied.error());
        }
    }
    return popover_prefs_view(app, next);
}

void restore_popover_prefs(app::App& app) {
    const auto prefs = load_popover_prefs(app);
    if (!prefs) {
        app::log_line(app, "popover: prefs not applied (" + prefs.error() + ")");
        return;
    }
    if (const auto applied = set_popover_on_top(app, prefs->always_on_top); !applied)
        app::log_line(app, "popover: " + applied.error());
    if (const auto& shortcut = prefs->shortcut)
        if (const auto activated = activate_shortcut(app, *shortcut); !activated)
            app.state.last_shortcut_error.set(activated.error());
}

support::Result<platform::CommandAnswer> popover_prefs_command(app::App& app) {
    const auto prefs = load_popover_prefs(app);
    if (!prefs) return support::fail(prefs.error());
    return popover_prefs_view(app, *prefs);
}

support::Result<platform::CommandAnswer> set_popover_prefs_command(app::App& app, std::optional<bool> always_on_top,
                                                                   std::optional<std::string> shortcut,
                                                                   bool set_shortcut) {
    return set_popover_prefs(app, always_on_top, std::move(shortcut), set_shortcut);
}

}  // namespace kestrune::popover
