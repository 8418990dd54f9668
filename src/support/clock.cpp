/*
 * Reads the system's clocks: the wall clock can be set back, the monotonic one does not go back.
 */
#include "support/clock.hpp"

namespace kestrune::support {

std::int64_t SystemClock::wall_millis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::chrono::steady_clock::time_point SystemClock::monotonic() { return std::chrono::steady_clock::now(); }

}  // namespace kestrune::support
