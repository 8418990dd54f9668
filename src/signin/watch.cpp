/*
 * Looks at each watched window's URL and, when it is on the identity provider's host, opens the
 * sign-in URL in the system browser and navigates the window to its home page. A URL found to be
 * elsewhere is remembered per window, so the next pass skips it without parsing. The time of the
 * last hand-off lives in app.state and is shared by both windows.
 */
#include "signin/watch.hpp"

#include <array>

#include "app/log.hpp"
#include "bridge/page_retry.hpp"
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
    // Cast to unsigned, a negative time would become a huge one and defeat the spacing check.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void hand_off(app::App& app, SignInWatch& watch, const WatchedWindow& window) {
    // The listener must start before the browser opens, because its port and state are part of the
    // URL.
    const auto listener = watch.start_listener(app);
    const std::string label = window.label;
    if (listener)
        app::log_line(app,
                      "bounce: " + label + " \u2192 browser, loopback on 127.0.0.1:" + std::to_string(listener->port));
    else
        app::log_line(app, "bounce: " + label + " \u2192 browser, NO loopback (deep-link fallback)");
    (void)app.platform.open_with_system(browser_sign_in_url(app.config, listener));
    bridge::note_navigation(app, label);
    (void)app.platform.navigate(label, app.config.web_url(window.home_path));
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
        const auto cleared = watch.cleared.find(window.label);
        if (cleared != watch.cleared.end() && cleared->second == *current) continue;
        const auto url = support::parse_url(*current);
        // A URL that does not parse is remembered as cleared too.
        if (!url || url->host != app.config.identity_provider_host) {
            watch.cleared[window.label] = *current;
            continue;
        }
        on_provider_pages = true;

        const std::uint64_t now = wall_millis_or_zero(app);
        const std::uint64_t last = app.state.last_bounce_ms.load();
        // A wall clock set back gives 0, not a wrapped difference. With last = 10000, now = 14000
        // gives 4000 and waits; 15000 hands off.
        const std::uint64_t since = now > last ? now - last : 0;
        if (since < bounce_spacing_ms) continue;
        // Stored before the hand-off, so the other window, looked at later in this pass, already
        // measures from it.
        app.state.last_bounce_ms.store(now);
        hand_off(app, watch, window);
    }
    return on_provider_pages;
}

}  // namespace kestrune::signin
