#include "windows/power_events.hpp"

namespace kestrune::windows {

std::optional<PowerChange> power_change(PowerState& state, WPARAM event) {
    std::optional<PowerChange> change;
    switch (event) {
        case PBT_APMSUSPEND: change = PowerChange::Sleeping; break;
        case PBT_APMRESUMEAUTOMATIC:
        case PBT_APMRESUMESUSPEND: change = PowerChange::Resumed; break;
        default: return std::nullopt;
    }
    if (state.last == change) return std::nullopt;
    state.last = change;
    return change;
}

UniquePowerNotify register_power_messages(HWND window) {
    return UniquePowerNotify(::RegisterSuspendResumeNotification(window, DEVICE_NOTIFY_WINDOW_HANDLE));
}

}  // namespace kestrune::windows
