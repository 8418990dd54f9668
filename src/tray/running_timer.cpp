#include "tray/running_timer.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "support/rfc3339.hpp"

namespace kestrune::tray {

namespace {

std::optional<double> decimal_from_text(const std::string& text) {
    double value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars takes a minus sign only; a plus sign is as good.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::int64_t seconds_from_hours(double hours) {
    const double seconds = hours * 3600.0;
    if (std::isnan(seconds)) return 0;
    // 2^63: the first double beyond the largest 64-bit integer.
    constexpr double limit = 9223372036854775808.0;
    std::int64_t whole = 0;
    if (seconds >= limit)
        whole = std::numeric_limits<std::int64_t>::max();
    else if (seconds < -limit)
        whole = std::numeric_limits<std::int64_t>::min();
    else
        whole = static_cast<std::int64_t>(seconds);  // truncates toward zero
    return whole < 1 ? 0 : whole;
}

}  // namespace

std::int64_t base_seconds_from_hours(const nlohmann::json& hours) {
    if (hours.is_number_unsigned()) return seconds_from_hours(static_cast<double>(hours.get<std::uint64_t>()));
    if (hours.is_number_integer()) return seconds_from_hours(static_cast<double>(hours.get<std::int64_t>()));
    if (hours.is_number_float()) return seconds_from_hours(hours.get<double>());
    if (hours.is_string()) {
        if (const auto value = decimal_from_text(hours.get_ref<const std::string&>()))
            return seconds_from_hours(*value);
    }
    return 0;
}

std::optional<RunningTimer> parse_running_timer(const nlohmann::json& body) {
    if (!body.is_object()) return std::nullopt;
    const auto started = body.find("timer_started_at");
    if (started == body.end() || !started->is_string()) return std::nullopt;
    const auto started_at = support::parse_rfc3339_unix_seconds(started->get_ref<const std::string&>());
    if (!started_at) return std::nullopt;

    RunningTimer timer;
    timer.started_at = *started_at;
    timer.started_at_text = started->get<std::string>();
    if (const auto hours = body.find("hours"); hours != body.end())
        timer.base_seconds = base_seconds_from_hours(*hours);
    if (const auto project = body.find("project_name"); project != body.end() && project->is_string())
        timer.project_name = project->get<std::string>();
    return timer;
}

}  // namespace kestrune::tray
