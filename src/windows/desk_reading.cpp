// One reading of idle time and the lock state: the idle time from
// GetLastInputInfo, the lock from the session manager, or else from what the
// away watch last heard of the session. Nothing stays watching.
#include "windows/away_watch.hpp"
#include "windows/idle_schedule.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

support::Result<platform::DeskReading> WinPlatform::read_desk() {
    LASTINPUTINFO info{};
    info.cbSize = sizeof(info);
    const bool idle_read = ::GetLastInputInfo(&info) != FALSE;
    std::optional<bool> locked = session_locked();
    if (!locked)
        locked = invoke_on_main(
            [this]() -> std::optional<bool> { return session_watch_ ? session_watch_->locked : std::nullopt; });
    if (!idle_read && !locked) return support::fail("no idle time and no lock state to read");
    platform::DeskReading reading;
    if (idle_read) reading.idle = std::chrono::milliseconds(idle_since(::GetTickCount(), info.dwTime));
    reading.locked = locked.value_or(false);
    return reading;
}

}  // namespace kestrune::windows
