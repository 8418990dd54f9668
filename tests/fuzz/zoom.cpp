// "zoom.json", as read back at start: any content gives a factor in range,
// and that factor survives being written and read again.
#include <cmath>
#include <string>

#include "bridge/zoom.hpp"
#include "fuzz_check.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const double factor = bridge::zoom_from_text(std::string(fuzz::as_text(data, size)));
    FUZZ_CHECK(factor >= bridge::zoom_min && factor <= bridge::zoom_max);
    FUZZ_CHECK(bridge::zoom_from_text(bridge::zoom_file_text(factor)) == factor);
    return 0;
}
