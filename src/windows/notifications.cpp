// Reminders as notification-area balloons, which Windows 10 and 11 show as
// notifications under the program's name. A balloon has a title and a text
// but no buttons: a click on it stands for the notification's first action,
// and its text ends by saying what that click does. The other actions have
// no place on it; dismissing it chooses nothing.
#include <windows.h>

#include <shellapi.h>

#include "windows/notify_text.hpp"
#include "windows/tray_area.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

void WinPlatform::on_notification_action(platform::NotificationHandler handler) {
    invoke_on_main([this, &handler] { notification_handler_ = std::move(handler); });
}

support::Status WinPlatform::show_notification(const platform::Notification& notification) {
    return invoke_on_main([&]() -> support::Status {
        // A balloon comes from an icon in the notification area.
        const TrayArea::Icon* from = nullptr;
        std::string icon_id;
        for (const auto& [id, icon] : tray_->icons)
            if (icon.shown) {
                from = &icon;
                icon_id = id;
                break;
            }
        if (from == nullptr) return support::fail("no icon in the notification area to show it from");
        const BalloonText text = balloon_text(notification);
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = tray_->window.get();
        data.uID = from->uid;
        data.uFlags = NIF_INFO;
        text.title.copy(data.szInfoTitle, balloon_title_capacity - 1);
        text.text.copy(data.szInfo, balloon_text_capacity - 1);
        // Not during a presentation or the first hour after installing: a reminder can wait.
        data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON | NIIF_RESPECT_QUIET_TIME;
        data.hBalloonIcon = program_icon(*tray_);
        if (::Shell_NotifyIconW(NIM_MODIFY, &data) == FALSE) {
            data.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
            data.hBalloonIcon = nullptr;
            if (::Shell_NotifyIconW(NIM_MODIFY, &data) == FALSE)
                return support::fail("the notification area refused the notification");
        }
        // One balloon at a time: this one takes the place of any other.
        tray_->balloon = TrayArea::Balloon{notification.id, text.action_id, icon_id};
        return {};
    });
}

void WinPlatform::withdraw_notification(const std::string& id) {
    invoke_on_main([&] {
        if (!tray_->balloon || tray_->balloon->notification_id != id) return;
        const auto icon = tray_->icons.find(tray_->balloon->icon_id);
        tray_->balloon.reset();
        if (icon == tray_->icons.end() || !icon->second.shown) return;
        // An empty text takes the balloon away.
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = tray_->window.get();
        data.uID = icon->second.uid;
        data.uFlags = NIF_INFO;
        (void)::Shell_NotifyIconW(NIM_MODIFY, &data);
    });
}

void WinPlatform::balloon_clicked() {
    if (!tray_->balloon) return;
    const TrayArea::Balloon clicked = *tray_->balloon;
    tray_->balloon.reset();
    if (notification_handler_) notification_handler_(clicked.notification_id, clicked.action_id);
}

}  // namespace kestrune::windows
