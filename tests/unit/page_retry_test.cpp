#include <gtest/gtest.h>

#include "assembly/connectivity_events.hpp"
#include "bridge/activation.hpp"
#include "bridge/commands.hpp"
#include "bridge/offline_page.hpp"
#include "bridge/page_load.hpp"
#include "bridge/page_retry.hpp"
#include "bridge/page_scripts.hpp"
#include "fake/test_app.hpp"
#include "popover/window.hpp"

namespace kestrune {
namespace {

using bridge::LoadFailureKind;
using platform::PageLoadOutcome;
using platform::PageLoadResult;
using std::chrono::seconds;

// ---- the schedule ----

TEST(RetrySchedule, GrowsThenEveryMinuteAndCertificatesOnlyEveryMinute) {
    const std::vector<int> expected = {2, 4, 8, 16, 30, 60, 60, 60};
    for (std::uint32_t failures = 1; failures <= expected.size(); ++failures) {
        EXPECT_EQ(bridge::retry_delay(failures, LoadFailureKind::Network).count(), expected[failures - 1]) << failures;
        EXPECT_EQ(bridge::retry_delay(failures, LoadFailureKind::HttpStatus).count(), expected[failures - 1])
            << failures;
        EXPECT_EQ(bridge::retry_delay(failures, LoadFailureKind::Tls).count(), 60) << failures;
    }
    EXPECT_EQ(bridge::retry_delay(UINT32_MAX, LoadFailureKind::Network).count(), 60);
}

struct OutcomeCase {
    PageLoadResult result;
    int status;
    std::optional<LoadFailureKind> counts_as;
};

TEST(RetrySchedule, WhichLoadsCountAsFailures) {
    const std::vector<OutcomeCase> cases = {
        {PageLoadResult::Loaded, 200, std::nullopt},
        {PageLoadResult::Loaded, 0, std::nullopt},
        {PageLoadResult::Loaded, 404, std::nullopt},
        {PageLoadResult::Loaded, 500, std::nullopt},
        {PageLoadResult::Loaded, 501, std::nullopt},
        {PageLoadResult::Loaded, 502, LoadFailureKind::HttpStatus},
        {PageLoadResult::Loaded, 503, LoadFailureKind::HttpStatus},
        {PageLoadResult::Loaded, 504, LoadFailureKind::HttpStatus},
        {PageLoadResult::Loaded, 505, std::nullopt},
        {PageLoadResult::OfflinePage, 0, std::nullopt},
        {PageLoadResult::Cancelled, 0, std::nullopt},
        {PageLoadResult::NetworkError, 0, LoadFailureKind::Network},
        {PageLoadResult::TlsError, 0, LoadFailureKind::Tls},
        {PageLoadResult::HttpError, 503, LoadFailureKind::HttpStatus},
    };
    for (const auto& c : cases) {
        PageLoadOutcome outcome;
        outcome.result = c.result;
        outcome.status = c.status;
        EXPECT_EQ(bridge::load_failure(outcome), c.counts_as) << static_cast<int>(c.result) << " status " << c.status;
    }
}

// ---- a window whose page cannot load ----

constexpr const char* main_page = "http://localhost:3000/index.html";
constexpr const char* offline_main = "kestrune-offline://main/";

PageLoadOutcome refused(const std::string& url = main_page) {
    return {PageLoadResult::NetworkError, url, "Could not connect to localhost: Connection refused", 0,
            "The service refused the connection"};
}
PageLoadOutcome loaded(const std::string& url = main_page) { return {PageLoadResult::Loaded, url, "", 200, ""}; }

class PageRetry : public testing::Test {
protected:
    void SetUp() override { t.add_config_windows(); }
    // Page loads the retry thread asked for, as "navigate main".
    std::size_t attempts() { return t.platform.count("navigate main"); }
    void fail(const PageLoadOutcome& outcome = refused()) { bridge::on_page_load_outcome(t.app, "main", outcome); }
    std::optional<std::chrono::steady_clock::time_point> tick() { return bridge::page_retry_tick(t.app); }
    std::chrono::steady_clock::time_point now() { return t.clock.monotonic(); }
    fake::TestApp t;
};

TEST_F(PageRetry, AFailureShowsTheOfflinePageAndRetriesOnTheScheduleUntilALoadWorks) {
    fail();
    EXPECT_EQ(t.platform.windows.at("main").url, offline_main);
    EXPECT_EQ(t.log_messages(),
              std::vector<std::string>{"page: main could not load http://localhost:3000/index.html (Could not connect "
                                       "to localhost: Connection refused); trying again"});

    std::size_t before = attempts();
    for (const int delay : {2, 4, 8, 16, 30, 60, 60}) {
        EXPECT_EQ(tick(), now() + seconds(delay));
        EXPECT_EQ(attempts(), before) << "not before " << delay << " s";
        t.clock.advance(seconds(delay) - std::chrono::milliseconds(1));
        EXPECT_EQ(tick(), now() + std::chrono::milliseconds(1));
        EXPECT_EQ(attempts(), before);
        t.clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(tick(), std::nullopt) << "nothing due while the attempt is on its way";
        EXPECT_EQ(attempts(), before + 1) << "after " << delay << " s";
        EXPECT_EQ(t.platform.windows.at("main").url, main_page);
        EXPECT_EQ(tick(), std::nullopt);
        EXPECT_EQ(attempts(), before + 1) << "one attempt at a time";
        before = attempts();
        fail();
    }
    EXPECT_EQ(t.log_messages().size(), 1u) << "one line per outage, not per attempt";

    t.clock.advance(seconds(60));
    (void)tick();
    bridge::on_page_load_outcome(t.app, "main", loaded());
    EXPECT_EQ(t.log_messages().back(), "page: main loaded again after 240 s");
    EXPECT_EQ(tick(), std::nullopt);
    t.clock.advance(seconds(600));
    EXPECT_EQ(tick(), std::nullopt);
    EXPECT_EQ(attempts(), before + 1);
}

TEST_F(PageRetry, TheOfflinePageSaysWhatIsWrongAndWhenItTriesAgain) {
    fail();
    const std::string html = *t.platform.windows.at("main").offline_html;
    EXPECT_NE(html.find("Kestrune can\u2019t reach localhost."), std::string::npos);
    // The error in the user's words; the log keeps WebKit's own.
    EXPECT_NE(html.find("The service refused the connection"), std::string::npos);
    EXPECT_EQ(html.find("Could not connect"), std::string::npos);
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{"page: main could not load " + std::string(main_page) +
                                                         " (Could not connect to localhost: Connection refused); "
                                                         "trying again"});
    EXPECT_NE(html.find("Trying again in 2 s"), std::string::npos);
    EXPECT_NE(html.find(">Try again</a>"), std::string::npos);
    t.clock.advance(seconds(2));
    (void)tick();
    fail();
    EXPECT_NE(t.platform.windows.at("main").offline_html->find("Trying again in 4 s"), std::string::npos);
}

TEST_F(PageRetry, AProxyAnswerAndACertificateError) {
    fail({PageLoadResult::HttpError, "https://app.kestrune.com/", "The service answered 503 Service Unavailable", 503,
          ""});
    EXPECT_NE(t.platform.windows.at("main").offline_html->find("Kestrune can\u2019t reach app.kestrune.com."),
              std::string::npos);
    EXPECT_NE(t.platform.windows.at("main").offline_html->find("503 Service Unavailable"), std::string::npos);
    EXPECT_EQ(tick(), now() + seconds(2));

    fake::TestApp tls;
    tls.add_config_windows();
    bridge::on_page_load_outcome(tls.app, "main",
                                 {PageLoadResult::TlsError, "https://app.kestrune.com/", "certificate expired", 0, ""});
    EXPECT_EQ(bridge::page_retry_tick(tls.app), tls.clock.monotonic() + seconds(60));
    EXPECT_NE(tls.platform.windows.at("main").offline_html->find("Trying again in 60 s"), std::string::npos);
}

TEST_F(PageRetry, CancelledLoadsAndTheOfflinePageItselfAreNoFailures) {
    bridge::on_page_load_outcome(t.app, "main", {PageLoadResult::Cancelled, main_page, "", 0, ""});
    bridge::on_page_load_outcome(t.app, "main", {PageLoadResult::OfflinePage, offline_main, "", 0, ""});
    bridge::on_page_load_outcome(t.app, "main", loaded());
    EXPECT_EQ(tick(), std::nullopt);
    EXPECT_TRUE(t.log_messages().empty());
    EXPECT_EQ(t.platform.count("show_offline_page main"), 0u);

    // During an outage: the offline page loading does not end it.
    fail();
    bridge::on_page_load_outcome(t.app, "main", {PageLoadResult::OfflinePage, offline_main, "", 0, ""});
    EXPECT_EQ(tick(), now() + seconds(2));
    EXPECT_EQ(t.log_messages().size(), 1u);
}

TEST_F(PageRetry, TheNetworkComingBackTriesAtOnceAndStartsTheScheduleOver) {
    fail();
    for (int delay : {2, 4, 8}) {
        t.clock.advance(seconds(delay));
        (void)tick();
        fail();
    }
    const std::size_t before = attempts();
    app::on_connectivity_change(t.app, platform::ConnectivityChange::NetworkAvailable);
    EXPECT_TRUE(t.state.poll_now.load()) << "the tray polls early";
    EXPECT_EQ(t.log_messages().back(), app::log_network_available);
    (void)tick();
    EXPECT_EQ(attempts(), before + 1) << "at once";
    fail();
    EXPECT_EQ(tick(), now() + seconds(2)) << "the schedule starts over";

    t.state.poll_now = false;
    app::on_connectivity_change(t.app, platform::ConnectivityChange::Resumed);
    EXPECT_TRUE(t.state.poll_now.load());
    EXPECT_EQ(t.log_messages().back(), app::log_resumed);
    (void)tick();
    EXPECT_EQ(attempts(), before + 2);
}

TEST_F(PageRetry, BringingTheWindowForwardTriesItsPageAtOnce) {
    fail();
    bridge::on_page_load_outcome(t.app, "popover", refused("http://localhost:3000/popover"));
    EXPECT_EQ(t.platform.windows.at("popover").url, "kestrune-offline://popover/");

    bridge::activate_main_window(t.app);
    (void)tick();
    EXPECT_EQ(attempts(), 1u);
    EXPECT_EQ(t.platform.count("navigate popover"), 0u) << "only the window brought forward";

    ASSERT_TRUE(popover::show_popover(t.app));
    (void)tick();
    EXPECT_EQ(t.platform.count("navigate popover"), 1u);
    EXPECT_EQ(t.platform.windows.at("popover").url, "http://localhost:3000/popover");
    // Brought forward again while the attempt is on its way: no second attempt.
    bridge::activate_main_window(t.app);
    (void)tick();
    EXPECT_EQ(attempts(), 1u);
}

TEST_F(PageRetry, BringingTheWindowForwardStartsTheScheduleOver) {
    fail();
    for (int delay : {2, 4, 8}) {
        t.clock.advance(seconds(delay));
        (void)tick();
        fail();
    }
    ASSERT_EQ(tick(), now() + seconds(16));
    bridge::activate_main_window(t.app);
    (void)tick();
    ASSERT_EQ(attempts(), 4u) << "at once";
    fail();
    EXPECT_EQ(tick(), now() + seconds(2)) << "that attempt failed as well: the schedule starts over";
}

TEST_F(PageRetry, BringingTheWindowForwardWhileAnAttemptIsOnItsWayChangesNothing) {
    fail();
    for (int delay : {2, 4}) {
        t.clock.advance(seconds(delay));
        (void)tick();
        fail();
    }
    t.clock.advance(seconds(8));
    (void)tick();
    ASSERT_EQ(attempts(), 3u);
    bridge::activate_main_window(t.app);
    EXPECT_EQ(tick(), std::nullopt);
    EXPECT_EQ(attempts(), 3u) << "no second attempt";
    fail();
    EXPECT_EQ(tick(), now() + seconds(16)) << "the schedule goes on where it was";
}

TEST_F(PageRetry, AProgramsOwnLoadDuringAnOutageIsNeverReplacedByARetry) {
    // The sign-in callback (or the settings page) is loaded into a window that
    // shows the offline page, then the window is brought forward.
    fail();
    bridge::note_navigation(t.app, "main");
    bridge::activate_main_window(t.app);
    t.clock.advance(seconds(5));
    (void)tick();
    EXPECT_EQ(attempts(), 0u) << "the callback's load decides";
    bridge::on_page_load_outcome(t.app, "main", loaded("http://localhost:3000/auth/callback?code=c"));
    EXPECT_EQ(t.log_messages().back(), "page: main loaded again after 5 s");
    EXPECT_EQ(tick(), std::nullopt);
}

TEST_F(PageRetry, AnAttemptReplacedByTheProgramsOwnLoadKeepsTheSchedule) {
    fail();
    t.clock.advance(seconds(2));
    (void)tick();
    ASSERT_EQ(attempts(), 1u);
    // The program loads its own page over the attempt; the attempt's
    // cancellation comes after.
    bridge::note_navigation(t.app, "main");
    bridge::on_page_load_outcome(t.app, "main", {PageLoadResult::Cancelled, main_page, "", 0, ""});
    t.clock.advance(seconds(10));
    EXPECT_EQ(tick(), std::nullopt) << "a load is on its way";
    EXPECT_EQ(attempts(), 1u);
    // That load fails too: the schedule goes on where it was.
    fail(refused("http://localhost:3000/settings"));
    EXPECT_EQ(tick(), now() + seconds(4));
    // An attempt the user replaces ("Try again" while it loads) is tried again.
    t.clock.advance(seconds(4));
    (void)tick();
    ASSERT_EQ(attempts(), 2u);
    bridge::on_page_load_outcome(t.app, "main",
                                 {PageLoadResult::Cancelled, "http://localhost:3000/settings", "", 0, ""});
    EXPECT_EQ(tick(), now() + seconds(2));
}

TEST_F(PageRetry, ACertificateErrorIsNotTriedAtOnceWhenTheNetworkComesBack) {
    fail({PageLoadResult::TlsError, main_page, "The certificate is not trusted.", 0, ""});
    app::on_connectivity_change(t.app, platform::ConnectivityChange::NetworkAvailable);
    EXPECT_EQ(tick(), now() + seconds(60));
    EXPECT_EQ(attempts(), 0u);
}

TEST_F(PageRetry, ThePageThatFailedIsTriedAgainWhenItIsTheServicesElseTheHomePage) {
    fail(refused("http://localhost:3000/settings"));
    t.clock.advance(seconds(2));
    (void)tick();
    EXPECT_EQ(t.platform.windows.at("main").url, "http://localhost:3000/settings");

    fake::TestApp other;
    other.add_config_windows();
    bridge::on_page_load_outcome(other.app, "main", refused("http://127.0.0.2:3000/index.html"));
    other.clock.advance(seconds(2));
    (void)bridge::page_retry_tick(other.app);
    EXPECT_EQ(other.platform.windows.at("main").url, other.config.shell.windows.front().url);
}

TEST_F(PageRetry, ASignInCodeInTheFailedUrlStaysOutOfTheLog) {
    fail(refused("http://localhost:3000/auth/callback?code=secret-one-time-code"));
    ASSERT_EQ(t.log_messages().size(), 1u);
    EXPECT_EQ(t.log_messages()[0].find("secret-one-time-code"), std::string::npos) << t.log_messages()[0];
    EXPECT_NE(t.log_messages()[0].find("http://localhost:3000/auth/callback?code="), std::string::npos);
}

// ---- the offline page is not the service's ----

TEST_F(PageRetry, TheOfflinePageGetsNoCapabilitiesNoSessionPushAndNoCommands) {
    fail();
    auto& main = t.platform.windows.at("main");
    main.scripts.clear();
    bridge::on_page_load(t.app, "main");
    for (const auto& script : main.scripts) {
        EXPECT_NE(script, bridge::shell_caps_script);
        EXPECT_NE(script, bridge::session_push_script);
    }

    std::optional<std::expected<platform::CommandAnswer, std::string>> answer;
    ASSERT_TRUE(bridge::dispatch_desktop_command(
        t.app, {"desktop_show_popover", nlohmann::json::object(), "main"},
        [&answer](std::expected<platform::CommandAnswer, std::string> a) { answer = std::move(a); }));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_EQ(t.log_messages().back(), "popover: show refused for a page that isn't Kestrune");
    EXPECT_FALSE(t.platform.windows.at("popover").visible);

    // Shown while the timer window has the offline page: no capabilities either.
    bridge::on_page_load_outcome(t.app, "popover", refused("http://localhost:3000/popover"));
    auto& popover = t.platform.windows.at("popover");
    popover.scripts.clear();
    ASSERT_TRUE(popover::show_popover(t.app));
    for (const auto& script : popover.scripts) EXPECT_NE(script, bridge::shell_caps_script);
}

TEST(OfflinePage, EscapesEveryTextAndLoadsNothingFromOutside) {
    bridge::OfflinePageText text;
    text.product_name = "Kestrune";
    text.host = "<script>alert(1)</script>";
    text.error = "\"quoted\" & 'single' </p><img src=x onerror=alert(2)>";
    text.retry_in_seconds = 8;
    const std::string html = bridge::offline_page_html(text);
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_NE(html.find("Kestrune can\u2019t reach &lt;script&gt;alert(1)&lt;/script&gt;."), std::string::npos);
    EXPECT_NE(html.find("&quot;quoted&quot; &amp; &#39;single&#39; &lt;/p&gt;"), std::string::npos);
    EXPECT_NE(html.find("Trying again in 8 s"), std::string::npos);
    for (const char* outside : {"http:", "https:", "//", "@import", "url("}) {
        // The only "//" is in the offline origin's own comments-free markup: none at all.
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
}

TEST(OfflinePage, ItsUrlIsTheOfflineOrigin) {
    EXPECT_EQ(bridge::offline_page_url("main"), "kestrune-offline://main/");
    EXPECT_EQ(bridge::offline_page_url("popover"), "kestrune-offline://popover/");
}

}  // namespace
}  // namespace kestrune
