#include "test_switches.hpp"

namespace kestrune::devservice {

std::optional<Behaviour> behaviour_from_text(std::string_view text) {
    if (text == "normal") return Behaviour::normal;
    if (text == "401") return Behaviour::unauthorized;
    if (text == "503") return Behaviour::unavailable;
    if (text == "slow") return Behaviour::slow;
    if (text == "garbage") return Behaviour::garbage;
    if (text == "down") return Behaviour::down;
    if (text == "drop") return Behaviour::dropped;
    return std::nullopt;
}

std::string_view behaviour_text(Behaviour behaviour) {
    switch (behaviour) {
        case Behaviour::normal: return "normal";
        case Behaviour::unauthorized: return "401";
        case Behaviour::unavailable: return "503";
        case Behaviour::slow: return "slow";
        case Behaviour::garbage: return "garbage";
        case Behaviour::down: return "down";
        case Behaviour::dropped: return "drop";
    }
    return "normal";
}

EndpointMode running_mode(TestSwitches& switches) {
    std::scoped_lock lock(switches.mutex);
    return switches.running;
}

EndpointMode stop_mode(TestSwitches& switches) {
    std::scoped_lock lock(switches.mutex);
    return switches.stop;
}

EndpointMode pages_mode(TestSwitches& switches) {
    std::scoped_lock lock(switches.mutex);
    return switches.pages;
}

void set_running_mode(TestSwitches& switches, EndpointMode mode) {
    std::scoped_lock lock(switches.mutex);
    switches.running = mode;
}

void set_stop_mode(TestSwitches& switches, EndpointMode mode) {
    std::scoped_lock lock(switches.mutex);
    switches.stop = mode;
}

void set_pages_mode(TestSwitches& switches, EndpointMode mode) {
    {
        std::scoped_lock lock(switches.mutex);
        switches.pages = mode;
    }
    switches.wake.notify_all();
}

bool provider_navigates(TestSwitches& switches) {
    std::scoped_lock lock(switches.mutex);
    return switches.provider_navigates;
}

void set_provider_navigates(TestSwitches& switches, bool navigates) {
    std::scoped_lock lock(switches.mutex);
    switches.provider_navigates = navigates;
}

void hold_page(TestSwitches& switches) {
    std::unique_lock lock(switches.mutex);
    if (switches.pages.behaviour != Behaviour::slow) return;
    const std::uint64_t epoch = switches.epoch;
    switches.wake.wait_for(lock, switches.pages.delay, [&] {
        return switches.shutting_down || switches.epoch != epoch || switches.pages.behaviour != Behaviour::slow;
    });
}

void wait_slowly(TestSwitches& switches, std::chrono::milliseconds delay) {
    std::unique_lock lock(switches.mutex);
    const std::uint64_t epoch = switches.epoch;
    switches.wake.wait_for(lock, delay, [&] { return switches.shutting_down || switches.epoch != epoch; });
}

void reset(TestSwitches& switches) {
    {
        std::scoped_lock lock(switches.mutex);
        switches.running = {};
        switches.stop = {};
        switches.pages = {};
        switches.provider_navigates = false;
        ++switches.epoch;
    }
    switches.wake.notify_all();
}

void shut_down(TestSwitches& switches) {
    {
        std::scoped_lock lock(switches.mutex);
        switches.shutting_down = true;
    }
    switches.wake.notify_all();
}

}  // namespace kestrune::devservice
