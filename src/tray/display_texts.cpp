#include "tray/display_texts.hpp"

#include <limits>

namespace kestrune::tray {

namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

std::string format_elapsed(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds % 3600 / 60;
    return std::to_string(hours) + (minutes < 10 ? ":0" : ":") + std::to_string(minutes);
}

std::int64_t elapsed_seconds(const RunningTimer& timer, std::int64_t wall_millis) {
    const std::int64_t now = wall_millis < 0 ? timer.started_at : wall_millis / 1000;
    const std::int64_t elapsed = saturating_add(saturating_sub(now, timer.started_at), timer.base_seconds);
    return elapsed < 0 ? 0 : elapsed;
}

DisplayTexts display_texts(const std::optional<RunningTimer>& running, std::int64_t wall_millis, bool unreachable) {
    DisplayTexts texts{idle_timer_item_text, idle_project_item_text, idle_title, idle_tooltip};
    if (running) {
        const std::string time = format_elapsed(elapsed_seconds(*running, wall_millis));
        const std::string project = running->project_name.value_or(untitled_project);
        texts = {
            "Stop — " + time,
            project,
            "▶ " + time,
            std::string("Kestrune — ") + project + " · " + time,
        };
    }
    if (unreachable) texts.tooltip = unreachable_tooltip;
    return texts;
}

}  // namespace kestrune::tray
