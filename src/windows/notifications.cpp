// Reminders as notification-area balloons.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

void WinPlatform::on_notification_action(platform::NotificationHandler handler) {
    notification_handler_ = std::move(handler);
}

support::Status WinPlatform::show_notification(const platform::Notification& notification) {
    (void)notification;
    return support::fail(std::string(not_built));
}

void WinPlatform::withdraw_notification(const std::string& id) { (void)id; }

}  // namespace kestrune::windows
