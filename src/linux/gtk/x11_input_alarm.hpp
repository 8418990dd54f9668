// The next keyboard or pointer input on an X11 display, told by the X server:
// an alarm on the SYNC extension's IDLETIME counter that fires when the idle
// time falls. While the user is away this replaces reading the idle time
// every second. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrune::gtk {

class X11InputAlarm {
public:
    // Null where the display has no SYNC extension or no IDLETIME counter.
    // `display` is GDK's Display*; `on_input` runs on the main thread.
    static std::unique_ptr<X11InputAlarm> create(void* display, std::function<void()> on_input);
    ~X11InputAlarm();
    X11InputAlarm(const X11InputAlarm&) = delete;
    X11InputAlarm& operator=(const X11InputAlarm&) = delete;

    // Fires once, at the first input after the idle time was `idle_ms` (at
    // once when there was input since). False when the alarm could not be
    // made: the caller reads the idle time itself then.
    bool arm(std::uint64_t idle_ms);
    void disarm();
    bool armed() const { return alarm_ != 0; }

private:
    X11InputAlarm(void* display, unsigned long counter, int event_base, std::function<void()> on_input);
    static int on_x_event(void* xevent, void* event, void* data);  // a GdkFilterReturn

    void* display_;
    unsigned long counter_;  // XSyncCounter
    int event_base_;
    std::function<void()> on_input_;
    unsigned long alarm_ = 0;  // XSyncAlarm; 0: none
};

}  // namespace kestrune::gtk
