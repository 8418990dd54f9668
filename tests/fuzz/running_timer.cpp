// The API's running-timer answer as the poller reads it (JSON, an RFC 3339
// start, the recorded hours), and what the tray then shows for it at a few
// wall-clock times, including both ends of the 64-bit range.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "tray/display_texts.hpp"
#include "tray/running_timer.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto body = nlohmann::json::parse(fuzz::as_text(data, size), nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) return 0;
    const auto timer = tray::parse_running_timer(body);
    if (!timer) return 0;
    FUZZ_CHECK(timer->base_seconds >= 0);
    constexpr std::int64_t wall_times[] = {0, -1, 1'765'000'000'000, std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max()};
    for (const std::int64_t wall_millis : wall_times) {
        const std::int64_t elapsed = tray::elapsed_seconds(*timer, wall_millis);
        FUZZ_CHECK(elapsed >= 0);
        const std::string text = tray::format_elapsed(elapsed);
        const auto colon = text.find(':');
        FUZZ_CHECK(colon != std::string::npos && colon > 0 && text.size() - colon == 3);
        (void)tray::display_texts(timer, wall_millis);
    }
    return 0;
}
