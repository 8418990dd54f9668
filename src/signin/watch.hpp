// The sign-in watch: a window that reaches the identity provider's sign-in
// pages is sent home, and sign-in continues in the system browser.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "signin/loopback_listener.hpp"

namespace kestrune::signin {

// A hand-off less than this long after the previous one (in either window) is not repeated.
inline constexpr std::uint64_t bounce_spacing_ms = 5000;
// A window still on the provider's pages of a sign-in handed off is sent home
// again at most this often (and only while nothing is loading in it).
inline constexpr std::chrono::milliseconds send_home_again_spacing{1000};

inline constexpr const char* log_browser_failed = "bounce: the browser could not be opened (";
inline constexpr const char* browser_failed_title = "Kestrune";
inline constexpr const char* browser_failed_text = "Kestrune couldn\u2019t open your web browser to sign in (";

struct SignInWatch {
    // Opens the loopback listener; tests replace it.
    std::function<std::optional<LoopbackHandOff>(app::App&)> start_listener = start_loopback_listener;
    // Per window, the last URL found not to be the provider's: a pass that
    // finds it again has nothing to look at.
    std::map<std::string, std::string, std::less<>> cleared;
    // Per window, when it was last sent home (monotonic) for the sign-in it
    // handed to the browser; gone once the window is seen off the provider's
    // pages: the next visit there is a new sign-in.
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> sent_home_at;
};

// The browser sign-in URL, with the listener's port and state when there is one.
std::string browser_sign_in_url(const app::Config& config, const std::optional<LoopbackHandOff>& hand_off);

// One pass over the watched windows. A window on the provider's pages is
// handed off (the browser opened, the window sent home) once per sign-in:
// until it has shown a page off the provider's, or a load of it ended there,
// whatever the provider's page or the user does meanwhile, it is only sent
// home again once nothing is on its way. True while a window is on the
// provider's pages: the pass must come again although its URL does not
// change (a hand-off waits for bounce_spacing_ms, or the window has not left yet).
bool sign_in_watch_tick(app::App& app, SignInWatch& watch);

}  // namespace kestrune::signin
