#include "signin/watch.hpp"

#include <array>

#include "app/log.hpp"
#include "bridge/page_retry.hpp"
#include "signin/sent_home.hpp"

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

// False when the window could not be sent home (the browser opened all the same).
bool hand_off(app::App& app, const WatchedWindow& window, SignInWatch& watch) {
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
    note_sent_home(app, label, home_url, std::move(browser_error));
    bridge::note_navigation(app, label);
    if (app.platform.navigate(label, home_url)) return true;
    forget_sent_home(app, label);
    return false;
}

// The sign-in is in the browser already; the window is still on the
// provider's pages (its way home gave way to the user's or the page's next
// step, which ended there): home again, once nothing is on its way any more.
void send_home_again(app::App& app, const WatchedWindow& window, const SentHome& trip,
                     std::chrono::steady_clock::time_point& sent_at) {
    const auto loading = app.platform.webview_loading(window.label);
    if (!loading || *loading) return;  // whatever comes next decides
    const auto now = app.clock.monotonic();
    if (now - sent_at < send_home_again_spacing) return;
    sent_at = now;
    bridge::note_navigation(app, window.label);
    (void)app.platform.navigate(window.label, trip.home_url);  // tried again at the next pass if it failed
}

}  // namespace

std::string browser_sign_in_url(const app::Config& config, const std::optional<LoopbackHandOff>& hand_off) {
    std::string url = config.browser_sign_in_url;
    if (hand_off) url += "&port=" + std::to_string(hand_off->port) + "&lstate=" + hand_off->state;
    return url;
}

bool sign_in_watch_tick(app::App& app, SignInWatch& watch) {
    bool on_provider = false;
    for (const auto& window : watched_windows) {
        // From the backend's copy of the committed URL: a pass that finds
        // nothing to do asks the main thread nothing.
        const auto current = app.platform.webview_url(window.label);
        if (!current) continue;
        const auto cleared = watch.cleared.find(window.label);
        if (cleared != watch.cleared.end() && cleared->second == *current) continue;
        if (!on_provider_pages(app.config, *current)) {
            watch.cleared[window.label] = *current;
            watch.sent_home_at.erase(window.label);  // that sign-in is over
            continue;
        }
        on_provider = true;

        if (const auto sent_at = watch.sent_home_at.find(window.label); sent_at != watch.sent_home_at.end()) {
            if (const auto trip = sent_home(app, window.label)) {
                send_home_again(app, window, *trip, sent_at->second);
                continue;
            }
            watch.sent_home_at.erase(sent_at);  // a load of the window ended off the provider's pages
        }

        const std::uint64_t now = wall_millis_or_zero(app);
        const std::uint64_t last = app.state.last_bounce_ms.load();
        const std::uint64_t since = now > last ? now - last : 0;
        if (since < bounce_spacing_ms) continue;
        app.state.last_bounce_ms.store(now);
        if (hand_off(app, window, watch)) watch.sent_home_at[window.label] = app.clock.monotonic();
    }
    return on_provider;
}

}  // namespace kestrune::signin
