#include "signin/sent_home.hpp"

#include <nlohmann/json.hpp>

#include "bridge/page_retry.hpp"
#include "bridge/trusted_page.hpp"
#include "support/url.hpp"

namespace kestrune::signin {

void note_sent_home(app::App& app, const std::string& label, const std::string& home_url,
                    std::optional<std::string> browser_error) {
    app.state.sent_home.with(
        [&](SentHomeWindows& sent) { sent.windows[label] = SentHome{home_url, std::move(browser_error)}; });
}

void forget_sent_home(app::App& app, const std::string& label) {
    app.state.sent_home.with([&](SentHomeWindows& sent) { sent.windows.erase(label); });
}

std::optional<SentHome> sent_home(app::App& app, const std::string& label) {
    return app.state.sent_home.with([&](const SentHomeWindows& sent) -> std::optional<SentHome> {
        const auto it = sent.windows.find(label);
        if (it == sent.windows.end()) return std::nullopt;
        return it->second;
    });
}

bool on_provider_pages(const app::Config& config, const std::string& url) {
    const auto parsed = support::parse_url(url);
    return parsed && parsed->host == config.identity_provider_host;
}

std::string sign_in_event_detail(const std::optional<std::string>& browser_error) {
    nlohmann::ordered_json detail = nlohmann::ordered_json::object();
    if (browser_error) {
        detail["browser"] = "failed";
        detail["error"] = *browser_error;
    } else {
        detail["browser"] = "opened";
    }
    return detail.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void on_sent_home_outcome(app::App& app, const std::string& label, const platform::PageLoadOutcome& outcome) {
    // A load replaced by another (the way home by the user's or the provider
    // page's next step, that one by the way home sent again) is no end: the
    // one that took its place ends later. Nor is a load of the provider's own.
    if (outcome.result == platform::PageLoadResult::Cancelled || on_provider_pages(app.config, outcome.url)) return;
    // A load that ended well names the view's URL as it is then: the end of the
    // provider page's own load, reported after the way home was asked for,
    // already names the home page. Only a new document off the provider's
    // pages is the end of the trip.
    const auto url = app.platform.webview_url(label);
    const bool loaded = outcome.result == platform::PageLoadResult::Loaded;
    if (loaded && (!url || on_provider_pages(app.config, *url))) return;
    const auto trip = app.state.sent_home.with([&](SentHomeWindows& sent) -> std::optional<SentHome> {
        const auto it = sent.windows.find(label);
        if (it == sent.windows.end()) return std::nullopt;
        SentHome ended = std::move(it->second);
        sent.windows.erase(it);
        return ended;
    });
    if (!trip || !loaded || bridge::load_failure(outcome)) return;

    if (!url || bridge::classify_page_url(*url, app.config.service_web_host) == bridge::PageOrigin::Untrusted) return;
    const auto origin = bridge::web_origin(*url);
    if (!origin) return;
    const std::string quoted_origin = nlohmann::json(*origin).dump();
    (void)app.platform.eval_script(label, "if (window.location.origin === " + quoted_origin +
                                              ") window.dispatchEvent(new CustomEvent('" + sign_in_event_name +
                                              "', { detail: " + sign_in_event_detail(trip->browser_error) + " }));");
}

}  // namespace kestrune::signin
