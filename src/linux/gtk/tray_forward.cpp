// The Tray operations, carried out on the main thread by the tray backend.
#include "linux/gtk/gtk_platform.hpp"

namespace kestrune::gtk {

namespace {
constexpr const char* tray_not_ready = "the tray is not ready yet";
}

#define KESTRUNE_ON_TRAY(call)                            \
    return invoke_on_main([&]() -> support::Status {      \
        if (!tray_) return support::fail(tray_not_ready); \
        return tray_->call;                               \
    })

support::Status GtkPlatform::create_menu_item(const std::string& id, const std::string& text, bool enabled) {
    KESTRUNE_ON_TRAY(create_menu_item(id, text, enabled));
}

support::Status GtkPlatform::set_menu_item_text(const std::string& id, const std::string& text) {
    KESTRUNE_ON_TRAY(set_menu_item_text(id, text));
}

support::Status GtkPlatform::create_menu(const std::string& menu_id, const std::vector<platform::MenuEntry>& entries) {
    KESTRUNE_ON_TRAY(create_menu(menu_id, entries));
}

support::Status GtkPlatform::create_tray_icon(platform::TrayIconSpec spec) {
    const std::string id = spec.id;
    auto created = invoke_on_main([&]() -> support::Status {
        if (!tray_) return support::fail(tray_not_ready);
        return tray_->create_tray_icon(std::move(spec));
    });
    if (created) {
        std::lock_guard lock(tray_icons_mutex_);
        tray_icon_ids_.insert(id);
    }
    return created;
}

support::Status GtkPlatform::set_tray_title(const std::string& id, const std::string& title) {
    KESTRUNE_ON_TRAY(set_tray_title(id, title));
}

support::Status GtkPlatform::set_tray_tooltip(const std::string& id, const std::string& tooltip) {
    KESTRUNE_ON_TRAY(set_tray_tooltip(id, tooltip));
}

// Posted, not waited for: the display loop sets a frame every second while
// a timer runs and drops failures, so waiting would only wake it once more a
// frame. Only an icon that was never created fails here. A call from the main
// thread sets it at once, in place of any image still on its way.
support::Status GtkPlatform::set_tray_icon(const std::string& id, const platform::RgbaImage& icon,
                                           const std::string& icon_name) {
    if (is_main_thread()) {
        {
            std::lock_guard lock(tray_icons_mutex_);
            pending_tray_icon_.reset();
        }
        return tray_ ? tray_->set_tray_icon(id, icon, icon_name) : support::fail(tray_not_ready);
    }
    {
        std::lock_guard lock(tray_icons_mutex_);
        if (!tray_icon_ids_.contains(id)) return support::fail("no such tray icon");
        // A post on its way takes this image instead of its own: a busy main
        // thread sets the latest frame once, not every frame it missed.
        const bool posted = pending_tray_icon_.has_value();
        pending_tray_icon_ = PendingTrayIcon{id, icon, icon_name};
        if (posted) return {};
    }
    gtk::post_to_main([this] {
        std::optional<PendingTrayIcon> pending;
        {
            std::lock_guard lock(tray_icons_mutex_);
            pending.swap(pending_tray_icon_);
        }
        if (pending && tray_) (void)tray_->set_tray_icon(pending->id, pending->image, pending->icon_name);
    });
    return {};
}

support::Status GtkPlatform::set_tray_visible(const std::string& id, bool visible) {
    KESTRUNE_ON_TRAY(set_tray_visible(id, visible));
}

#undef KESTRUNE_ON_TRAY

support::Result<bool> GtkPlatform::is_tray_icon_shown(const std::string& id) {
    return invoke_on_main([&]() -> support::Result<bool> {
        if (!tray_) return support::fail(tray_not_ready);
        if (!tray_->has_tray_icon(id)) return support::fail("no such tray icon");
        return tray_->is_tray_icon_shown(id);
    });
}

// From the ids created so far (icons are never removed): the display loop
// asks every second, and this needs no round trip to the main thread.
bool GtkPlatform::has_tray_icon(const std::string& id) {
    std::lock_guard lock(tray_icons_mutex_);
    return tray_icon_ids_.contains(id);
}

support::Result<platform::RgbaImage> GtkPlatform::decode_png(const std::vector<std::uint8_t>& png) {
    return gtk::decode_png(png);
}

}  // namespace kestrune::gtk
