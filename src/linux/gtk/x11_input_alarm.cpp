#include "linux/gtk/x11_input_alarm.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>
#include <gdk/gdkx.h>

#include <cstring>
#include <utility>

namespace kestrune::gtk {

namespace {

XSyncValue sync_value(std::int64_t value) {
    XSyncValue result;
    XSyncIntsToValue(&result, static_cast<unsigned int>(value & 0xffffffffU), static_cast<int>(value >> 32));
    return result;
}

}  // namespace

std::unique_ptr<X11InputAlarm> X11InputAlarm::create(void* display, std::function<void()> on_input) {
    auto* x = static_cast<Display*>(display);
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (x == nullptr || !XSyncQueryExtension(x, &event_base, &error_base) || !XSyncInitialize(x, &major, &minor))
        return nullptr;
    int count = 0;
    XSyncSystemCounter* counters = XSyncListSystemCounters(x, &count);
    XSyncCounter idle_counter = 0;
    for (int i = 0; i < count; ++i)
        if (counters[i].name != nullptr && std::strcmp(counters[i].name, "IDLETIME") == 0)
            idle_counter = counters[i].counter;
    if (counters != nullptr) XSyncFreeSystemCounterList(counters);
    if (idle_counter == 0) return nullptr;
    return std::unique_ptr<X11InputAlarm>(new X11InputAlarm(display, idle_counter, event_base, std::move(on_input)));
}

X11InputAlarm::X11InputAlarm(void* display, unsigned long counter, int event_base, std::function<void()> on_input)
    : display_(display), counter_(counter), event_base_(event_base), on_input_(std::move(on_input)) {
    gdk_window_add_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&X11InputAlarm::on_x_event), this);
}

X11InputAlarm::~X11InputAlarm() {
    gdk_window_remove_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&X11InputAlarm::on_x_event), this);
    disarm();
}

bool X11InputAlarm::arm(std::uint64_t idle_ms) {
    disarm();
    if (idle_ms == 0) return false;
    // "Idle time at most idle_ms - 1": input resets the counter to 0. A
    // comparison rather than a transition, so that input between the caller's
    // reading and this alarm fires it at once instead of going unseen.
    XSyncAlarmAttributes attributes{};
    attributes.trigger.counter = counter_;
    attributes.trigger.value_type = XSyncAbsolute;
    attributes.trigger.wait_value = sync_value(static_cast<std::int64_t>(idle_ms) - 1);
    attributes.trigger.test_type = XSyncNegativeComparison;
    attributes.delta = sync_value(0);  // fires once, then stays inactive
    attributes.events = True;
    auto* x = static_cast<Display*>(display_);
    gdk_x11_display_error_trap_push(gdk_x11_lookup_xdisplay(x));
    const XSyncAlarm alarm = XSyncCreateAlarm(
        x, XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType | XSyncCADelta | XSyncCAEvents,
        &attributes);
    const bool failed = gdk_x11_display_error_trap_pop(gdk_x11_lookup_xdisplay(x)) != 0;
    if (failed || alarm == 0) return false;
    alarm_ = alarm;
    return true;
}

void X11InputAlarm::disarm() {
    if (alarm_ == 0) return;
    auto* x = static_cast<Display*>(display_);
    gdk_x11_display_error_trap_push(gdk_x11_lookup_xdisplay(x));
    XSyncDestroyAlarm(x, std::exchange(alarm_, 0));
    gdk_x11_display_error_trap_pop_ignored(gdk_x11_lookup_xdisplay(x));
}

int X11InputAlarm::on_x_event(void* xevent, void*, void* data) {
    auto* self = static_cast<X11InputAlarm*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type != self->event_base_ + XSyncAlarmNotify) return GDK_FILTER_CONTINUE;
    const auto* notify = reinterpret_cast<const XSyncAlarmNotifyEvent*>(event);
    if (self->alarm_ == 0 || notify->alarm != self->alarm_) return GDK_FILTER_CONTINUE;
    self->disarm();
    const auto on_input = self->on_input_;  // may destroy the alarm
    on_input();
    return GDK_FILTER_REMOVE;
}

}  // namespace kestrune::gtk
