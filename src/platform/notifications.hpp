// Desktop notifications through the desktop's own notification service: shown
// with an id (showing the same id again replaces it), withdrawn by id; the
// action the user chose is reported back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace kestrune::platform {

struct NotificationAction {
    std::string id;     // reported back when chosen
    std::string label;  // the button's text
    bool operator==(const NotificationAction&) const = default;
};

struct Notification {
    std::string id;
    std::string title;
    std::string body;
    std::vector<NotificationAction> actions;
    bool operator==(const Notification&) const = default;
};

// The notification's id and the chosen action's id; the action is
// notification_clicked when the notification itself was clicked.
inline constexpr const char* notification_clicked = "";
using NotificationHandler = std::function<void(const std::string& notification_id, const std::string& action_id)>;

class Notifications {
public:
    virtual ~Notifications() = default;
    // Where chosen actions go; set once, before the first notification. The
    // handler may be called from any thread and must not block.
    virtual void on_notification_action(NotificationHandler handler) = 0;
    // Shows the notification, replacing one shown with the same id. Callable
    // from worker threads; fails when no notification service answers.
    virtual support::Status show_notification(const Notification& notification) = 0;
    // Takes the notification of that id off the screen (none shown: nothing).
    virtual void withdraw_notification(const std::string& id) = 0;
};

}  // namespace kestrune::platform
