// The reminders' plain records, held in the state record.
#pragma once

#include <string>

namespace kestrune::reminders {

// An action chosen on one of the reminders' notifications, waiting for the
// reminder thread.
struct ChosenAction {
    std::string notification_id;
    std::string action_id;  // platform::notification_clicked for the notification itself
    bool operator==(const ChosenAction&) const = default;
};

}  // namespace kestrune::reminders
