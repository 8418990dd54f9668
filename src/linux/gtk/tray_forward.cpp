// The Tray operations, carried out on the main thread by the tray backend.
#include "linux/gtk/gtk_platform.hpp"
#include "linux/tray/live_icon.hpp"

namespace kestrune::gtk {

namespace {
// Passes the tray and menu calls to the backend object tray_ on the main thread and returns its
// result to the caller. Until tray_ is set, those calls fail with the text below. The id of a
// created icon is also kept in tray_icon_ids_ under its own mutex, which lets has_tray_icon answer
// without the backend. PNG decoding runs on the calling thread.
constexpr const char* tray_not_ready = "the tray is not ready yet";
}

// The lambda captures the caller's arguments by reference, which holds because invoke_on_main
// hands back the call's status and so must finish first. The tray_ test sits inside the lambda so
// that it runs on the same thread as the call it guards.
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
    return invoke_on_main([&]() -> support::Status {
        if (!tray_) return support::fail(tray_not_ready);
        auto created = tray_->create_tray_icon(std::move(spec));
        std::lock_guard lock(tray_icons_mutex_);
        if (created) tray_icon_ids_.insert(id);
        // A replaced icon's frames go to the new one.
        if (created || live_icon_id_ == id) {
            live_icon_ = tray_->live_icon(id);
            live_icon_id_ = id;
        }
        return created;
    });
}

support::Status GtkPlatform::set_tray_title(const std::string& id, const std::string& title) {
    KESTRUNE_ON_TRAY(set_tray_title(id, title));
}

support::Status GtkPlatform::set_tray_tooltip(const std::string& id, const std::string& tooltip) {
    KESTRUNE_ON_TRAY(set_tray_tooltip(id, tooltip));
}

// Not waited for: the display loop sets a frame every second while a timer
// runs and drops failures, so waiting would only wake it once more a frame.
// Where only the StatusNotifierItem shows the icon, an animation frame goes
// to the bus from the calling thread and the main thread is not woken at all;
// anything else (the idle image with its themed name, the XEmbed icon) is
// posted. Only an icon that was never created fails here. A call from the
// main thread sets it at once, in place of any image still on its way.
// Frames are set in order: none goes straight to the bus while a posted one
// is on its way, and the main thread sets a posted one under the same lock.
support::Status GtkPlatform::set_tray_icon(const std::string& id, const platform::RgbaImage& icon,
                                           const std::string& icon_name) {
    if (is_main_thread()) {
        std::lock_guard lock(tray_icons_mutex_);
        pending_tray_icon_.reset();
        return tray_ ? tray_->set_tray_icon(id, icon, icon_name) : support::fail(tray_not_ready);
    }
    {
        std::lock_guard lock(tray_icons_mutex_);
        if (!tray_icon_ids_.contains(id)) return support::fail("no such tray icon");
        if (!pending_tray_icon_ && icon_name.empty() && live_icon_ && live_icon_id_ == id &&
            live_icon_->show_frame(icon))
            return {};
        // A post on its way takes this image instead of its own: a busy main
        // thread sets the latest frame once, not every frame it missed.
        const bool posted = pending_tray_icon_.has_value();
        pending_tray_icon_ = PendingTrayIcon{id, icon, icon_name};
        if (posted) return {};
    }
    gtk::post_to_main([this] {
        std::lock_guard lock(tray_icons_mutex_);
        std::optional<PendingTrayIcon> pending;
        pending.swap(pending_tray_icon_);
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
        // An unknown id is an error here, while has_tray_icon answers false for it.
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
