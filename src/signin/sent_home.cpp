#include "signin/sent_home.hpp"

#include <nlohmann/json.hpp>

#include "bridge/page_retry.hpp"
#include "bridge/trusted_page.hpp"

namespace kestrune::signin {

void note_sent_home(app::App& app, const std::string& label, const std::string& home_url, const std::string& from_url,
                    std::optional<std::string> browser_error) {
    app.state.sent_home.with([&](SentHomeWindows& sent) {
        sent.windows[label] = SentHome{home_url, from_url, true, std::move(browser_error)};
    });
}

void forget_sent_home(app::App& app, const std::string& label) {
    app.state.sent_home.with([&](SentHomeWindows& sent) { sent.windows.erase(label); });
}

bool on_the_way_home(app::App& app, const std::string& label, const std::string& current_url) {
    return app.state.sent_home.with([&](SentHomeWindows& sent) {
        const auto it = sent.windows.find(label);
        if (it == sent.windows.end() || !it->second.loading) return false;
        if (current_url != it->second.from_url) it->second.loading = false;
        return it->second.loading;
    });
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
    // A load that ended well names the view's URL as it is then: the end of the
    // provider page's own load, reported after the way home was asked for,
    // already names the home page. Only a new document is the home page's.
    const auto url = app.platform.webview_url(label);
    const bool loaded = outcome.result == platform::PageLoadResult::Loaded;
    const auto trip = app.state.sent_home.with([&](SentHomeWindows& sent) -> std::optional<SentHome> {
        const auto it = sent.windows.find(label);
        if (it == sent.windows.end()) return std::nullopt;
        // The provider page's own load, cancelled by the way home, is old news.
        if (outcome.url == it->second.from_url) return std::nullopt;
        if (loaded && (!url || *url == it->second.from_url)) return std::nullopt;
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
