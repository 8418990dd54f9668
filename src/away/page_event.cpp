#include "away/page_event.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "bridge/trusted_page.hpp"
#include "support/rfc3339.hpp"

namespace kestrune::away {

namespace {

std::int64_t floor_seconds(std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

}  // namespace

std::string away_event_detail(const AwayQuestion& question) {
    nlohmann::ordered_json detail = nlohmann::ordered_json::object();
    // Whole seconds, so that "seconds" is exactly the difference of the two times given.
    const std::int64_t from = floor_seconds(question.from_ms);
    const std::int64_t to = std::max(from, floor_seconds(question.to_ms));
    detail["from"] = support::format_rfc3339_utc(from);
    detail["to"] = support::format_rfc3339_utc(to);
    detail["seconds"] = to - from;
    detail["timerStartedAt"] = question.timer_started_at_text;
    // Replaced rather than refused: the service's own text is put in a page, never run.
    return detail.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string away_event_script(const std::string& origin, const std::string& detail) {
    const std::string quoted_origin = nlohmann::json(origin).dump();
    return "if (window.location.origin === " + quoted_origin + ") window.dispatchEvent(new CustomEvent('" +
           away_event_name + "', { detail: " + detail + " }));";
}

void dispatch_away_event(app::App& app, const AwayQuestion& question) {
    const std::string detail = away_event_detail(question);
    for (const auto& label : app.platform.window_labels()) {
        const auto url = app.platform.webview_url(label);
        if (!url) continue;
        if (bridge::classify_page_url(*url, app.config.service_web_host) == bridge::PageOrigin::Untrusted) continue;
        const auto origin = bridge::web_origin(*url);
        if (!origin) continue;
        (void)app.platform.eval_script(label, away_event_script(*origin, detail));
    }
}

}  // namespace kestrune::away
