// Test-only switches that make API endpoints misbehave on purpose.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace kestrune::devservice {

enum class Behaviour {
    normal,        // answer as the service would
    unauthorized,  // 401, whatever the token
    unavailable,   // 503
    slow,          // wait `delay`, then answer normally
    garbage,       // 200 with a body that is not JSON
    down,          // the pages only: nothing listens on the pages' address (connections are refused)
    dropped,       // the API only: the connection closes before the answer's body (a transport failure)
};

struct EndpointMode {
    Behaviour behaviour = Behaviour::normal;
    std::chrono::milliseconds delay{12'000};
};

struct TestSwitches {
    std::mutex mutex;
    std::condition_variable wake;
    EndpointMode running;  // GET .../time-entries/timer/running
    EndpointMode stop;     // POST .../time-entries/timer/stop
    EndpointMode pages;    // the HTML pages (normal, slow or 503: both copies; down: the trusted one)
    // The provider's sign-in page moves on by itself to its next page, as a
    // real provider's page may while the window is on its way elsewhere.
    bool provider_navigates = false;
    std::uint64_t epoch = 0;  // moves on at every reset, ending slow answers early
    bool shutting_down = false;
};

// "normal", "401", "503", "slow", "garbage", "down", "drop".
std::optional<Behaviour> behaviour_from_text(std::string_view text);
std::string_view behaviour_text(Behaviour behaviour);

EndpointMode running_mode(TestSwitches& switches);
EndpointMode stop_mode(TestSwitches& switches);
EndpointMode pages_mode(TestSwitches& switches);
void set_running_mode(TestSwitches& switches, EndpointMode mode);
void set_stop_mode(TestSwitches& switches, EndpointMode mode);
void set_pages_mode(TestSwitches& switches, EndpointMode mode);
bool provider_navigates(TestSwitches& switches);
void set_provider_navigates(TestSwitches& switches, bool navigates);

// Waits `delay`, or less when the switches are reset or the service shuts down.
void wait_slowly(TestSwitches& switches, std::chrono::milliseconds delay);
// Holds a page back while the pages are slow: `delay`, or less when they are
// set back to normal, the switches are reset or the service shuts down.
void hold_page(TestSwitches& switches);

void reset(TestSwitches& switches);
void shut_down(TestSwitches& switches);

}  // namespace kestrune::devservice
