/*
 * Exercises on_set_session, the intake through which a page hands its sign-in to the tray. The
 * pushing window's URL is looked at first, and an unreadable URL or a refused host ends the push
 * with a log line and no other change. After that, invalid or empty credentials clear the session,
 * credentials equal to the current ones are ignored, and others replace it. A replacement or a
 * clearing resets the running timer and raises the generation; only an accepted session asks for
 * an early poll.
 */
#include <gtest/gtest.h>

#include "tray/session.hpp"
#include "tray_test_support.hpp"

namespace kestrune::tray {
namespace {

using test::other_user_id;
using test::test_user_id;

class SessionTest : public test::TrayTest {
protected:
    // Two windows whose pages may both push but lead to different API bases: main is on loopback,
    // popover on the service's own host.
    SessionTest() {
        fake.add_window("main", "http://localhost:3000/");
        fake.add_window("popover", "https://app.kestrune.com/popover");
    }

    void push(const std::string& label, const std::string& token, const std::string& user_id,
              const std::string& company_id = "c1") {
        on_set_session(app, label, token, user_id, company_id);
    }
    TrayState tray() { return state.tray_state.get(); }
    // Writes a timer straight into the state, as a poll would, so that a test can see whether a
    // push resets it.
    void set_running() {
        state.tray_state.with([](TrayState& s) { s.running = RunningTimer{"Acme", 1'700'000'000, 0}; });
    }
};

TEST_F(SessionTest, TokenAndUserIdRules) {
    struct Case {
        const char* name;
        std::string token;
        std::string user_id;
        bool accepted;
    };
    const std::string uuid = test_user_id;
    // A token has 1 to 512 characters from '!' to '~', which leaves out space, controls, DEL and
    // non-ASCII bytes. A user id has exactly 36 characters, each a hex digit of either case or a
    // dash, with no rule on where the dashes go. The braces and non-ASCII ids are also 36 bytes
    // long, so they fail on their characters and not on their length.
    const Case cases[] = {
        {"512 visible characters", std::string(512, 'a'), uuid, true},
        {"513 characters", std::string(513, 'a'), uuid, false},
        {"one character", "x", uuid, true},
        {"the visible range's ends", "!~", uuid, true},
        {"empty token", "", uuid, false},
        {"space inside", "abc def", uuid, false},
        {"tab inside", "abc\tdef", uuid, false},
        {"DEL inside", "abc\x7f", uuid, false},
        {"non-ASCII", "abc\xc3\xa9", uuid, false},
        {"upper-case UUID", "tok", "0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"dashes anywhere", "tok", "0f8fad5bd9cb469fa16570867728950e----", true},
        {"36 dashes", "tok", std::string(36, '-'), true},
        {"empty user id", "tok", "", false},
        {"35 characters", "tok", uuid.substr(1), false},
        {"37 characters", "tok", uuid + "0", false},
        {"letter beyond f", "tok", "0f8fad5b-d9cb-469f-a165-70867728950g", false},
        {"braces", "tok", "{f8fad5b-d9cb-469f-a165-70867728950}", false},
        {"non-ASCII user id", "tok", "0f8fad5b-d9cb-469f-a165-7086772895\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_token(c.token) && valid_user_id(c.user_id), c.accepted) << c.name;

        // Through the intake: from a fresh valid session to the pushed values.
        state.tray_state.set({});
        // A valid session comes first so that a refused push has something to clear. Without it no
        // "session cleared" line would be logged, as that needs a session that ended.
        push("main", "previous", other_user_id);
        const auto before = tray().generation;
        push("main", c.token, c.user_id);
        const auto after = tray();
        // Goes up by one either way: replacing a session and clearing it both count as a change.
        EXPECT_EQ(after.generation, before + 1) << c.name;
        if (c.accepted) {
            ASSERT_TRUE(after.session) << c.name;
            EXPECT_EQ(after.session->token, c.token) << c.name;
            EXPECT_EQ(after.session->user_id, c.user_id) << c.name;
            EXPECT_EQ(log_messages().back(), "tray: session accepted for user " + c.user_id) << c.name;
        } else {
            EXPECT_FALSE(after.session) << c.name;
            EXPECT_EQ(log_messages().back(), "tray: session cleared (signed out or no token)") << c.name;
        }
    }
}

TEST_F(SessionTest, AcceptedSessionAsksForAPollAndResetsRunning) {
    push("main", "tok-1", test_user_id, "company-a");
    set_running();
    // The accepted push set this flag; it is lowered so that the repeated push below can be shown
    // not to raise it.
    state.poll_now = false;

    const TrayState s = tray();
    ASSERT_TRUE(s.session);
    // The last field comes from the pushing page's origin, here the loopback page in main.
    EXPECT_EQ(*s.session, (Session{"tok-1", test_user_id, "company-a", "http://localhost:3001/api/v1"}));
    EXPECT_EQ(s.generation, 1u);

    // The same push again changes nothing and logs nothing.
    push("main", "tok-1", test_user_id, "company-a");
    EXPECT_EQ(tray().generation, 1u);
    EXPECT_TRUE(tray().running);
    EXPECT_FALSE(state.poll_now.load());
    EXPECT_EQ(log_count(std::string("tray: session accepted for user ") + test_user_id), 1u);

    // Only the company differs: accepted again, running reset, an early poll asked for.
    push("main", "tok-1", test_user_id, "company-b");
    EXPECT_EQ(tray().generation, 2u);
    EXPECT_FALSE(tray().running);
    EXPECT_EQ(tray().session->company_id, "company-b");
    EXPECT_TRUE(state.poll_now.load());
    EXPECT_EQ(log_count(std::string("tray: session accepted for user ") + test_user_id), 2u);
}

TEST_F(SessionTest, SignedOutPushClearsEveryTimeButLogsOnlyAnEndedSession) {
    push("main", "tok-1", test_user_id);
    set_running();
    state.poll_now = false;

    push("main", "", "");
    EXPECT_FALSE(tray().session);
    // The running timer belongs to the session and must not outlive it.
    EXPECT_FALSE(tray().running);
    EXPECT_EQ(tray().generation, 2u);
    // With nobody signed in there is nothing to ask for, so clearing must not request a poll.
    EXPECT_FALSE(state.poll_now.load());
    EXPECT_EQ(log_messages().back(), "tray: session cleared (signed out or no token)");

    push("main", "", "");  // already signed out: cleared again, but nothing ended to log
    // The generation rises even though no session was there, so it counts clearings and not just
    // visible changes.
    EXPECT_EQ(tray().generation, 3u);
    EXPECT_EQ(log_count("tray: session cleared (signed out or no token)"), 1u);
}

TEST_F(SessionTest, SignedOutPagesAtStartLogNothing) {
    // Each window's first page pushes once; nobody is signed in yet.
    push("main", "", "");
    push("popover", "", "");
    EXPECT_FALSE(tray().session);
    EXPECT_EQ(log_count("tray: session cleared (signed out or no token)"), 0u);

    // A session that then ends is logged once, whichever page ends it.
    push("main", "tok-1", test_user_id);
    push("popover", "", "");
    push("main", "", "");
    // Of the three pushes just made, the popover's ended the session and logged; main's found none
    // left to end.
    EXPECT_EQ(log_count("tray: session cleared (signed out or no token)"), 1u);
}

TEST_F(SessionTest, ApiBaseFollowsThePushingPagesOrigin) {
    struct Case {
        const char* url;
        const char* api_base;
    };
    // For loopback pages neither scheme, port nor path matters: each leads to the development
    // base. The service host is compared without regard to case.
    const Case cases[] = {
        {"http://localhost:3000/", "http://localhost:3001/api/v1"},
        {"http://localhost:5173/some/path?x=1#y", "http://localhost:3001/api/v1"},
        {"https://127.0.0.1:8443/", "http://localhost:3001/api/v1"},
        {"https://app.kestrune.com/dashboard", "https://api.kestrune.com/api/v1"},
        {"https://APP.Kestrune.com/", "https://api.kestrune.com/api/v1"},
    };
    // Gives each push a token of its own. With the same credentials the push would be ignored and
    // the session would keep the base of the case before.
    int n = 0;
    for (const auto& c : cases) {
        // The label is reused, so each round puts the next URL behind the same window.
        fake.add_window("page", c.url);
        push("page", "tok-" + std::to_string(++n), test_user_id);
        ASSERT_TRUE(tray().session) << c.url;
        EXPECT_EQ(tray().session->api_base, c.api_base) << c.url;
    }
}

TEST_F(SessionTest, ApiBaseIsNotComparedButFollowsNewCredentials) {
    push("popover", "tok-1", test_user_id);  // the service page
    EXPECT_EQ(tray().session->api_base, "https://api.kestrune.com/api/v1");

    push("main", "tok-1", test_user_id);  // the same credentials from the loopback page
    // The repeated credentials make the whole push a no-op, so the base stays that of the page
    // that pushed them first. Were the base compared too, two open windows with the same sign-in
    // would keep replacing each other's session.
    EXPECT_EQ(tray().session->api_base, "https://api.kestrune.com/api/v1");
    EXPECT_EQ(tray().generation, 1u);

    push("main", "tok-2", test_user_id);  // new credentials: the loopback page's base
    EXPECT_EQ(tray().session->api_base, "http://localhost:3001/api/v1");

    push("popover", "tok-3", test_user_id);
    EXPECT_EQ(tray().session->api_base, "https://api.kestrune.com/api/v1");
}

TEST_F(SessionTest, UntrustedPagesAreRefusedWithTheirHost) {
    push("main", "tok-1", test_user_id);
    set_running();
    state.poll_now = false;
    // Kept to compare with the state after all the refused pushes; any field one of them changed
    // would show.
    const TrayState before = tray();

    struct Case {
        const char* url;
        const char* logged;
    };
    // The host has to match as a whole. A subdomain of the app's host, the API's own host, a name
    // that merely starts with "localhost" and another 127.x address are each refused. URLs without
    // a host are logged as "(none)".
    const Case cases[] = {
        {"https://evil.example/steal", "tray: session push refused, origin evil.example"},
        {"https://api.kestrune.com/", "tray: session push refused, origin api.kestrune.com"},
        {"https://eu.app.kestrune.com/", "tray: session push refused, origin eu.app.kestrune.com"},
        {"http://localhost.evil.example/", "tray: session push refused, origin localhost.evil.example"},
        {"http://127.0.0.2/", "tray: session push refused, origin 127.0.0.2"},
        {"about:blank", "tray: session push refused, origin (none)"},
        {"data:text/html,<p>hi</p>", "tray: session push refused, origin (none)"},
    };
    for (const auto& c : cases) {
        fake.add_window("page", c.url);
        push("page", "tok-evil", other_user_id);  // would be accepted from a trusted page
        EXPECT_EQ(log_messages().back(), c.logged) << c.url;
    }
    const TrayState after = tray();
    // The session, the running timer and the generation are all compared, since a refused push may
    // not even count as a clearing.
    EXPECT_EQ(after.session, before.session);
    EXPECT_EQ(after.running, before.running);
    EXPECT_EQ(after.generation, before.generation);
    EXPECT_FALSE(state.poll_now.load());

    // Invalid values from an untrusted page do not sign the user out either.
    push("page", "", "");
    // The page is judged before the values are. In the other order the empty token would have
    // cleared the session.
    EXPECT_TRUE(tray().session);
}

TEST_F(SessionTest, UnreadableUrlIsLoggedAndChangesNothing) {
    // The pushed values are valid, so the unreadable URL is the one reason for turning the push
    // away.
    fake.fail("webview_url main");
    push("main", "tok-1", test_user_id);
    // Compares the whole log, so neither an accepted nor a cleared line may appear beside this
    // one.
    EXPECT_EQ(log_messages(), std::vector<std::string>{"tray: session push from a webview with no URL"});
    EXPECT_FALSE(tray().session);
    // Still the starting value: the push ended before it reached the tray state.
    EXPECT_EQ(tray().generation, 0u);
    EXPECT_FALSE(state.poll_now.load());
}

}  // namespace
}  // namespace kestrune::tray
