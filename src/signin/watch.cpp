#include "signin/watch.hpp"

#include <array>

#include "app/log.hpp"
#include "bridge/page_retry.hpp"
#include "signin/sent_home.hpp"
#include "support/url.hpp"

namespace kestrune::signin {

namespace {

struct WatchedWindow {
    const char* label;
    const char* home_path;
};

// In the order they are looked at.
constexpr std::array<WatchedWindow, 2> watched_windows = {{{"main", "/login"}, {"popover", "/popover"}}};

std::uint64_t wall_millis_or_zero(app::App& app) {
    const auto ms = app.clock.wall_millis();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// The browser could not be started: the user is told where to sign in, on a
// worker of its own (the dialog waits for the user).
void tell_browser_failed(app::App& app, const std::string& error, const std::string& sign_in_url) {
    app::log_line(app, log_browser_failed + error + ")");
    // The address is selectable, so that it can be pasted into a browser by hand.
    platform::DialogText text{.title = browser_failed_title,
                              .text = browser_failed_text + error + ").",
                              .kind = platform::DialogKind::Warning,
                              .secondary = sign_in_url,
                              .secondary_selectable = true};
    (void)app.spawn("sign-in-dialog", [&app, text] { (void)app.platform.message_dialog(text); });
}

void hand_off(app::App& app, SignInWatch& watch, const WatchedWindow& window, const std::string& from_url) {
    const auto listener = watch.start_listener(app);
    const std::string label = window.label;
    if (listener)
        app::log_line(app,
                      "bounce: " + label + " \u2192 browser, loopback on 127.0.0.1:" + std::to_string(listener->port));
    else
        app::log_line(app, "bounce: " + label + " \u2192 browser, NO loopback (deep-link fallback)");
    const std::string sign_in_url = browser_sign_in_url(app.config, listener);
    std::optional<std::string> browser_error;
    if (const auto opened = app.platform.open_with_system(sign_in_url); !opened) {
        browser_error = opened.error();
        tell_browser_failed(app, opened.error(), sign_in_url);
    }
    const std::string home_url = app.config.web_url(window.home_path);
    note_sent_home(app, label, home_url, from_url, std::move(browser_error));
    bridge::note_navigation(app, label);
    if (!app.platform.navigate(label, home_url)) forget_sent_home(app, label);
}

}  // namespace

std::string browser_sign_in_url(const app::Config& config, const std::optional<LoopbackHandOff>& hand_off) {
    std::string url = config.browser_sign_in_url;
    if (hand_off) url += "&port=" + std::to_string(hand_off->port) + "&lstate=" + hand_off->state;
    return url;
}

bool sign_in_watch_tick(app::App& app, SignInWatch& watch) {
    bool on_provider_pages = false;
    for (const auto& window : watched_windows) {
        // From the backend's copy of the committed URL: a pass that finds
        // nothing to do asks the main thread nothing.
        const auto current = app.platform.webview_url(window.label);
        if (!current) continue;
        // Sent home already and that page is still loading (any other
        // committed page ends the wait): once it has committed, failed or
        // given way, the window is looked at again.
        const bool homing = on_the_way_home(app, window.label, *current);
        const auto cleared = watch.cleared.find(window.label);
        if (cleared != watch.cleared.end() && cleared->second == *current) continue;
        const auto url = support::parse_url(*current);
        if (!url || url->host != app.config.identity_provider_host) {
            watch.cleared[window.label] = *current;
            continue;
        }
        on_provider_pages = true;
        if (homing) continue;

        const std::uint64_t now = wall_millis_or_zero(app);
        const std::uint64_t last = app.state.last_bounce_ms.load();
        const std::uint64_t since = now > last ? now - last : 0;
        if (since < bounce_spacing_ms) continue;
        app.state.last_bounce_ms.store(now);
        hand_off(app, watch, window, *current);
    }
    return on_provider_pages;
}

}  // namespace kestrune::signin
