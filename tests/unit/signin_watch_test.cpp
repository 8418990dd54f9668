#include <gtest/gtest.h>

#include "fake/test_app.hpp"
#include "signin/sent_home.hpp"
#include "signin/watch.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

// The browser is not sent to this page: it gets sign_in_url below, so nothing from this path or
// query turns up in the expected URLs.
const std::string provider = "http://127.0.0.3:3000/signin?continue=x";
// It already has a query, so the port and state are joined on with "&" rather than "?".
const std::string sign_in_url = "http://localhost:3001/auth/oidc/login?target=desktop";

class Watch : public testing::Test {
protected:
    void SetUp() override {
        t.add_config_windows();
        watch.start_listener = [this](app::App&) -> std::optional<signin::LoopbackHandOff> {
            ++listeners_started;
            if (!listener_available) return std::nullopt;
            return signin::LoopbackHandOff{51234, "00112233445566778899aabbccddeeff"};
        };
    }
    // Whether the pass asks to come again without a URL change.
    bool tick() { return signin::sign_in_watch_tick(t.app, watch); }
    std::string& url(const std::string& label) { return t.platform.windows.at(label).url; }
    // The shell reports how a load of the window ended.
    void load_ended(const std::string& label, const std::string& loaded_url,
                    platform::PageLoadResult result = platform::PageLoadResult::Loaded) {
        platform::PageLoadOutcome outcome;
        outcome.result = result;
        outcome.url = loaded_url;
        signin::on_sent_home_outcome(t.app, label, outcome);
    }

    fake::TestApp t;
    signin::SignInWatch watch;
    bool listener_available = true;
    int listeners_started = 0;
};

TEST_F(Watch, MainWindowOnTheProviderIsHandedToTheBrowserWithTheLoopback) {
    url("main") = provider;
    tick();
    EXPECT_EQ(t.platform.opened_urls,
              std::vector<std::string>{sign_in_url + "&port=51234&lstate=00112233445566778899aabbccddeeff"});
    EXPECT_EQ(url("main"), "http://localhost:3000/login");
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"bounce: main \u2192 browser, loopback on 127.0.0.1:51234"});
    EXPECT_EQ(t.state.last_bounce_ms.load(), 1'700'000'000'000u);
    // Browser first, then the window goes home.
    const auto calls = t.platform.calls_snapshot();
    // A missing browser call would make the left side end() and fail the check. A missing
    // navigation would pass here, but the URL check above catches that.
    EXPECT_LT(std::find(calls.begin(), calls.end(), "open_with_system"),
              std::find(calls.begin(), calls.end(), "navigate main"));
}

TEST_F(Watch, WithoutALoopbackTheAnswerComesAsADeepLink) {
    // No listener means no port and no state, so the configured URL has to go out unchanged. The
    // popover's home is /popover, where main goes to /login.
    listener_available = false;
    url("popover") = provider;
    tick();
    EXPECT_EQ(t.platform.opened_urls, std::vector<std::string>{sign_in_url});
    EXPECT_EQ(url("popover"), "http://localhost:3000/popover");
    EXPECT_EQ(t.log_messages(),
              std::vector<std::string>{"bounce: popover \u2192 browser, NO loopback (deep-link fallback)"});
}

TEST_F(Watch, OneHandOffPerFiveSecondsForBothWindows) {
    url("main") = provider;
    url("popover") = provider;
    tick();  // main is handed off; the timer window within the same pass is not
    EXPECT_EQ(t.platform.opened_urls.size(), 1u);
    EXPECT_EQ(url("main"), "http://localhost:3000/login");
    EXPECT_EQ(url("popover"), provider);

    load_ended("main", "http://localhost:3000/login");
    t.clock.advance(4999ms);
    url("main") = provider;
    EXPECT_TRUE(tick());  // both wait for the spacing: come again in 150 ms
    EXPECT_EQ(t.platform.opened_urls.size(), 1u);
    EXPECT_EQ(listeners_started, 1);

    t.clock.advance(1ms);
    tick();  // main first, again
    EXPECT_EQ(t.platform.opened_urls.size(), 2u);
    EXPECT_EQ(url("main"), "http://localhost:3000/login");
    EXPECT_EQ(url("popover"), provider);
    load_ended("main", "http://localhost:3000/login");

    t.clock.advance(5000ms);
    EXPECT_TRUE(tick());  // the timer window was still on the provider's pages
    EXPECT_EQ(url("popover"), "http://localhost:3000/popover");
    // Both windows home: nothing is under way, the next pass waits for a change.
    EXPECT_FALSE(tick());
    EXPECT_EQ(t.log_messages(),
              (std::vector<std::string>{"bounce: main \u2192 browser, loopback on 127.0.0.1:51234",
                                        "bounce: main \u2192 browser, loopback on 127.0.0.1:51234",
                                        "bounce: popover \u2192 browser, loopback on 127.0.0.1:51234"}));
}

TEST_F(Watch, AClockThatWentBackDoesNotHandOffAgainAtOnce) {
    url("main") = provider;
    tick();
    load_ended("main", "http://localhost:3000/login");
    t.clock.wall_ms -= 60'000;
    url("main") = provider;
    tick();
    EXPECT_EQ(t.platform.opened_urls.size(), 1u);
}

TEST_F(Watch, OnlyTheExactHostIsCaught) {
    for (const char* other :
         {"http://localhost:3000/login", "http://sub.127.0.0.3.example/", "http://127.0.0.30:3000/",
          "https://127.0.0.4/", "about:blank", "not a url", "http://localhost:3000/?next=http://127.0.0.3:3000/"}) {
        url("main") = other;
        EXPECT_FALSE(tick()) << other;
        EXPECT_TRUE(t.platform.opened_urls.empty()) << other;
    }
    // Any scheme, port or path of that host counts.
    url("main") = "https://127.0.0.3/";
    tick();
    EXPECT_EQ(t.platform.opened_urls.size(), 1u);
}

TEST_F(Watch, ProductionProviderHost) {
    t.config.identity_provider_host = "accounts.google.com";
    for (const char* other : {"https://myaccount.google.com/", "https://www.google.com/", "https://google.com/",
                              "https://x.accounts.google.com/", "https://accounts.google.com.evil/"}) {
        url("main") = other;
        EXPECT_FALSE(tick()) << other;
        EXPECT_TRUE(t.platform.opened_urls.empty()) << other;
    }
    // Host case is ignored, while subdomains, the parent domain and longer names in the list above
    // do not match.
    url("main") = "https://ACCOUNTS.google.com/o/oauth2/v2/auth?client_id=1";
    tick();
    EXPECT_EQ(t.platform.opened_urls.size(), 1u);
}

TEST_F(Watch, MissingWindowsUnreadableUrlsAndFailuresAreDropped) {
    t.platform.windows.erase("main");
    t.platform.fail("webview_url popover");
    url("popover") = provider;
    tick();
    EXPECT_EQ(listeners_started, 0);

    t.platform.succeed("webview_url popover");
    t.platform.fail("navigate popover");
    tick();
    EXPECT_EQ(listeners_started, 1);
    EXPECT_EQ(t.log_messages().size(), 1u);
    // The navigation never started: nothing is on its way home.
    t.platform.succeed("navigate popover");
    t.clock.advance(5000ms);
    tick();
    EXPECT_EQ(listeners_started, 2);
}

// On a slow network the committed URL stays the provider's while the window's
// way home loads: one hand-off, one browser tab, however long that takes.
TEST_F(Watch, NoHandOffAgainWhileTheWayHomeLoads) {
    t.platform.loads_stay_provisional = true;
    url("main") = provider;
    tick();
    ASSERT_EQ(t.platform.opened_urls.size(), 1u);
    for (int second = 1; second <= 20; ++second) {
        t.clock.advance(1000ms);
        EXPECT_TRUE(tick()) << second;  // still looking: the load may end any time
    }
    EXPECT_EQ(t.platform.opened_urls.size(), 1u);
    EXPECT_EQ(t.platform.count("navigate main"), 1u);
    EXPECT_EQ(listeners_started, 1);
    // The provider page's own load, cancelled by the way home, ends nothing;
    // nor does its end reported after the way home was asked for, which
    // names the view's URL by then: the home page's.
    load_ended("main", provider, platform::PageLoadResult::Cancelled);
    load_ended("main", "http://localhost:3000/login");
    EXPECT_TRUE(t.platform.windows.at("main").scripts.empty());
    t.clock.advance(1000ms);
    tick();
    EXPECT_EQ(t.platform.opened_urls.size(), 1u);

    t.platform.commit_load("main");
    EXPECT_FALSE(tick());
    EXPECT_EQ(url("main"), "http://localhost:3000/login");
    // Back on the provider's page later: handed off as before.
    url("main") = provider;
    tick();
    EXPECT_EQ(t.platform.opened_urls.size(), 2u);
}

// The way home failed, or the window went to another of the service's pages:
// that sign-in is over, and the next visit to the provider is a new one.
TEST_F(Watch, AWayHomeThatFailedOrWentElsewhereEndsTheSignIn) {
    struct Case {
        const char* name;
        platform::PageLoadResult result;
        const char* url;
    };
    for (const Case& c : {Case{"failed", platform::PageLoadResult::NetworkError, "http://localhost:3000/login"},
                          Case{"went elsewhere", platform::PageLoadResult::Loaded, "http://localhost:3000/"}}) {
        fake::TestApp other;
        other.add_config_windows();
        other.platform.loads_stay_provisional = true;
        other.platform.windows.at("main").url = provider;
        signin::SignInWatch w;
        w.start_listener = [](app::App&) { return std::optional<signin::LoopbackHandOff>{}; };
        signin::sign_in_watch_tick(other.app, w);
        other.clock.advance(6000ms);
        signin::sign_in_watch_tick(other.app, w);
        EXPECT_EQ(other.platform.opened_urls.size(), 1u) << c.name;
        platform::PageLoadOutcome outcome;
        outcome.result = c.result;
        outcome.url = c.url;
        // A page that loaded is the document now.
        if (c.result == platform::PageLoadResult::Loaded) other.platform.windows.at("main").url = c.url;
        signin::on_sent_home_outcome(other.app, "main", outcome);
        other.platform.windows.at("main").url = provider;  // and the user goes to the provider again
        signin::sign_in_watch_tick(other.app, w);
        EXPECT_EQ(other.platform.opened_urls.size(), 2u) << c.name;
    }
}

// While the way home is slow, the user types into the provider's form still
// shown, or the provider's page moves on by itself: each such load takes the
// place of the way home (whose cancelled end is reported after that), and the
// way home sent again takes the place of theirs. None of it is a new sign-in:
// one browser, and the window sent home again once nothing is on its way.
TEST_F(Watch, OneBrowserPerSignInWhateverTheProviderPageOrTheUserDoesMeanwhile) {
    const std::string login = "http://localhost:3000/login";
    const std::string callback = "http://localhost:3000/auth/callback?code=c0de";
    const std::string next_step = "http://127.0.0.3:3000/signin/next";
    struct Case {
        const char* name;
        std::optional<std::string> next_load;  // what took the way home's place, still on its way
        std::optional<std::string> committed;  // the provider's page it ended on (none: still the first)
        bool sent_home_again;
    };
    for (const Case& c : {Case{"the user submits the provider's form", callback, std::nullopt, false},
                          Case{"the provider's page goes to another of its pages", next_step, next_step, true},
                          Case{"the form's answer is the provider's page again", provider, provider, true},
                          Case{"the user stops the load", std::nullopt, std::nullopt, true}}) {
        fake::TestApp other;
        other.add_config_windows();
        other.platform.loads_stay_provisional = true;
        auto& main = other.platform.windows.at("main");
        main.url = provider;
        signin::SignInWatch w;
        int listeners = 0;
        w.start_listener = [&listeners](app::App&) {
            ++listeners;
            return std::optional<signin::LoopbackHandOff>{};
        };
        const auto report = [&](const std::string& url, platform::PageLoadResult result) {
            platform::PageLoadOutcome outcome;
            outcome.result = result;
            outcome.url = url;
            signin::on_sent_home_outcome(other.app, "main", outcome);
        };
        const auto passes = [&](int seconds) {
            for (int pass = 0; pass < seconds * 10; ++pass) {
                other.clock.advance(100ms);
                EXPECT_TRUE(signin::sign_in_watch_tick(other.app, w)) << c.name;
            }
        };
        signin::sign_in_watch_tick(other.app, w);
        ASSERT_EQ(other.platform.opened_urls.size(), 1u) << c.name;
        ASSERT_EQ(main.provisional_url, login) << c.name;
        passes(2);

        // The way home gives way; its end comes once the other load is under way.
        main.provisional_url = c.next_load;
        report(login, platform::PageLoadResult::Cancelled);
        if (c.committed) {
            main.url = *c.committed;
            main.provisional_url.reset();
            report(*c.committed, platform::PageLoadResult::Loaded);
        }
        passes(20);
        EXPECT_EQ(other.platform.opened_urls.size(), 1u) << c.name;
        EXPECT_EQ(listeners, 1) << c.name;
        EXPECT_EQ(other.platform.count("navigate main"), c.sent_home_again ? 2u : 1u) << c.name;
        // The way home sent again cancelled whatever was loading; that end changes nothing either.
        report(c.next_load.value_or(login), platform::PageLoadResult::Cancelled);
        passes(6);
        EXPECT_EQ(other.platform.opened_urls.size(), 1u) << c.name;

        // The window ends off the provider's pages: the home page hears where
        // sign-in went on, and the sign-in is over.
        other.platform.commit_load("main");
        report(main.url, platform::PageLoadResult::Loaded);
        EXPECT_FALSE(signin::sign_in_watch_tick(other.app, w)) << c.name;
        EXPECT_EQ(main.url, c.sent_home_again ? login : callback) << c.name;
        EXPECT_EQ(main.scripts.size(), 1u) << c.name;
        EXPECT_EQ(other.log_messages(),
                  std::vector<std::string>{"bounce: main \u2192 browser, NO loopback (deep-link fallback)"})
            << c.name;

        // A new sign-in from the service's page: a new hand-off.
        main.url = provider;
        signin::sign_in_watch_tick(other.app, w);
        EXPECT_EQ(other.platform.opened_urls.size(), 2u) << c.name;
    }
}

// Sent home again at most once a second, so that a way home that the view
// refuses at once does not become a navigation every pass.
TEST_F(Watch, SentHomeAgainAtMostOnceASecond) {
    t.platform.loads_stay_provisional = true;
    url("main") = provider;
    tick();
    auto& main = t.platform.windows.at("main");
    for (int pass = 0; pass < 30; ++pass) {
        main.provisional_url.reset();  // whatever was sent, gone at once
        t.clock.advance(100ms);
        tick();
    }
    EXPECT_EQ(t.platform.count("navigate main"), 4u) << "the hand-off and three times again in 3 s";
    EXPECT_EQ(t.platform.opened_urls.size(), 1u);
}

// Once the home page the watch sent the window to has loaded, a trusted page
// hears where sign-in went on.
TEST_F(Watch, TheHomePageHearsThatTheBrowserOpened) {
    url("main") = provider;
    tick();
    EXPECT_TRUE(t.platform.windows.at("main").scripts.empty());
    load_ended("main", "http://localhost:3000/login");
    EXPECT_EQ(t.platform.windows.at("main").scripts,
              std::vector<std::string>{"if (window.location.origin === \"http://localhost:3000\") "
                                       "window.dispatchEvent(new CustomEvent('kestrune:signin', { detail: "
                                       "{\"browser\":\"opened\"} }));"});
    // Told once: a later load of the page hears nothing.
    load_ended("main", "http://localhost:3000/login");
    EXPECT_EQ(t.platform.windows.at("main").scripts.size(), 1u);
    EXPECT_TRUE(t.spawned_names().empty());  // no dialog
}

TEST_F(Watch, AnUntrustedOrFailedHomePageHearsNothing) {
    url("main") = provider;
    tick();
    url("main") = "http://127.0.0.2:3000/login";  // not the service's
    load_ended("main", "http://127.0.0.2:3000/login");
    url("popover") = provider;
    t.clock.advance(5000ms);
    tick();
    load_ended("popover", "http://localhost:3000/popover", platform::PageLoadResult::NetworkError);
    EXPECT_TRUE(t.platform.windows.at("main").scripts.empty());
    EXPECT_TRUE(t.platform.windows.at("popover").scripts.empty());
}

TEST_F(Watch, ABrowserThatCouldNotStartIsShownLoggedAndTold) {
    listener_available = false;
    t.platform.fail("open_with_system", "no browser found");
    url("main") = provider;
    tick();
    EXPECT_EQ(url("main"), "http://localhost:3000/login");
    EXPECT_EQ(t.log_messages(),
              (std::vector<std::string>{"bounce: main \u2192 browser, NO loopback (deep-link fallback)",
                                        "bounce: the browser could not be opened (no browser found)"}));
    // The dialog waits for the user on a worker of its own, never on the watch's thread.
    EXPECT_TRUE(t.platform.dialog_records.empty());
    ASSERT_EQ(t.spawned_names(), std::vector<std::string>{"sign-in-dialog"});
    t.run_spawned("sign-in-dialog");
    ASSERT_EQ(t.platform.dialog_records.size(), 1u);
    EXPECT_EQ(t.platform.dialog_records[0].title, "Kestrune");
    EXPECT_EQ(t.platform.dialog_records[0].text,
              "Kestrune couldn\u2019t open your web browser to sign in (no browser found).");
    EXPECT_EQ(t.platform.dialog_records[0].secondary, sign_in_url);
    EXPECT_TRUE(t.platform.dialog_records[0].secondary_selectable);
    load_ended("main", "http://localhost:3000/login");
    ASSERT_EQ(t.platform.windows.at("main").scripts.size(), 1u);
    EXPECT_NE(t.platform.windows.at("main").scripts[0].find("{\"browser\":\"failed\",\"error\":\"no browser found\"}"),
              std::string::npos);
}

TEST_F(Watch, PassesWithNothingToDoAskTheMainThreadNothing) {
    url("main") = "http://localhost:3000/index.html";
    url("popover") = "http://localhost:3000/popover";
    t.platform.forget_calls();
    for (int pass = 0; pass < 3; ++pass) tick();
    // Reading a window's URL does not count as a main-thread call, which is why three reads per
    // window go with an empty list here.
    EXPECT_EQ(t.platform.main_thread_calls(), std::vector<std::string>{});
    EXPECT_EQ(t.platform.count("webview_url main"), 3u);
    EXPECT_EQ(t.platform.count("webview_url popover"), 3u);

    t.platform.windows.erase("popover");
    t.platform.forget_calls();
    tick();
    EXPECT_EQ(t.platform.main_thread_calls(), std::vector<std::string>{});
}

TEST(SignInUrl, PortAndStateAppended) {
    fake::TestApp t;
    t.config.browser_sign_in_url = "https://api.kestrune.com/auth/oidc/login?target=desktop";
    EXPECT_EQ(signin::browser_sign_in_url(t.config, std::nullopt),
              "https://api.kestrune.com/auth/oidc/login?target=desktop");
    EXPECT_EQ(signin::browser_sign_in_url(t.config, signin::LoopbackHandOff{80, "ab"}),
              "https://api.kestrune.com/auth/oidc/login?target=desktop&port=80&lstate=ab");
}

TEST(SignInWatch, RealListenerIsStartedOnAPortThatAnswers) {
    fake::TestApp t;
    t.add_config_windows();
    t.platform.windows.at("main").url = provider;
    signin::SignInWatch watch;
    // start_listener is left as constructed, so the port is not known beforehand and has to be cut
    // out of the opened URL.
    signin::sign_in_watch_tick(t.app, watch);
    ASSERT_EQ(t.platform.opened_urls.size(), 1u);
    const auto& opened = t.platform.opened_urls[0];
    const auto port_at = opened.find("&port=");
    const auto state_at = opened.find("&lstate=");
    // These must stop the test: with npos, the offsets below would wrap around and cut out the
    // wrong text.
    ASSERT_NE(port_at, std::string::npos);
    ASSERT_NE(state_at, std::string::npos);
    EXPECT_EQ(opened.substr(0, port_at), sign_in_url);
    // "&port=" is 6 characters long and "&lstate=" is 8, which leaves the digits here and a state
    // of 32 characters below.
    const std::string port = opened.substr(port_at + 6, state_at - port_at - 6);
    EXPECT_EQ(opened.size() - state_at - 8, 32u);
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"bounce: main \u2192 browser, loopback on 127.0.0.1:" + port});
    EXPECT_EQ(t.spawned_names(), std::vector<std::string>{"loopback"});
}

}  // namespace
}  // namespace kestrune
