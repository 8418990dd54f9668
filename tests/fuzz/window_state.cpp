// ".window-state.json", as read back at start: whatever it holds, what is kept
// of it survives being written and read again unchanged.
#include "app/window_state.hpp"
#include "fuzz_check.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const app::WindowStates states = app::parse_window_states(fuzz::as_text(data, size));
    const std::string written = app::serialize_window_states(states);
    FUZZ_CHECK(app::parse_window_states(written) == states);
    return 0;
}
