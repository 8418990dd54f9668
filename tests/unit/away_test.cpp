// Time away while a timer runs: the watch against the fake away source and
// clock, the one question and its answers, the pages' event, and the
// preferences file with its two commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "away/page_event.hpp"
#include "away/prefs.hpp"
#include "away/question.hpp"
#include "away/watch.hpp"
#include "bridge/commands.hpp"
#include "fake/test_app.hpp"
#include "support/libc.hpp"
#include "support/rfc3339.hpp"

namespace kestrune {
namespace {

using nlohmann::json;
using platform::AwaySignal;
using std::chrono::minutes;

// The times in this file come in two units: signals, the fake clock and a question's from_ms and
// to_ms are in milliseconds, while a timer's start is in seconds.
constexpr std::int64_t minute_ms = 60'000;
// Seconds since the Unix epoch. The text below names the same moment, so change the two together.
constexpr std::int64_t timer_start = 1'699'990'000;
constexpr const char* timer_start_text = "2023-11-14T19:26:40+00:00";

// Local times in the question are read in UTC for the length of a test.
class UtcZone {
public:
    // The old value is copied into a string before TZ is overwritten, because the pointer from
    // getenv may not survive a change to the environment. The reload comes after the change so
    // that local times are worked out with the new zone.
    UtcZone() {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        (void)support::set_environment("TZ", "UTC");
        support::reload_time_zone();
    }
    // Puts TZ back as it was, then reloads again so that tests run later in this process don't go
    // on in UTC.
    ~UtcZone() {
        if (saved_)
            (void)support::set_environment("TZ", *saved_);
        else
            support::unset_environment("TZ");
        support::reload_time_zone();
    }
    // Not copyable: a second object would restore the zone too, possibly while the first still
    // needs UTC.
    UtcZone(const UtcZone&) = delete;
    UtcZone& operator=(const UtcZone&) = delete;

private:
    // Empty means TZ was not set at all, which differs from set to an empty text. The destructor
    // then removes the variable instead of writing one.
    std::optional<std::string> saved_;
};

// Drives the watch by hand, with a signed-in session in the tray state. A test sets the timer,
// moves the fake clock, reports signals and calls tick() for one pass of the watch. A question
// found by a pass is spawned as work named "away-question", and the test decides when that work
// runs, so it can change the state in between.
class Away : public testing::Test {
protected:
    void SetUp() override {
        t.add_config_windows();
        t.state.tray_state.with([](tray::TrayState& s) { s.session = tray::Session{"tok", "u", "c", "http://api"}; });
    }
    std::int64_t now() { return t.clock.wall_ms.load(); }
    // started_at is in seconds. The start text stays the same whatever start is passed, so a test
    // that swaps in "another timer" differs in started_at, and in the project if it gives one, but
    // not in the text.
    void run_timer(std::int64_t started_at = timer_start, std::optional<std::string> project = "Acme Website") {
        t.state.tray_state.with([&](tray::TrayState& s) {
            s.running = tray::RunningTimer{std::move(project), started_at, 0, timer_start_text};
        });
    }
    // Changes the tray state alone. The watch finds out at the next tick, so a test can put
    // signals before or after that moment.
    void no_timer() {
        t.state.tray_state.with([](tray::TrayState& s) { s.running.reset(); });
    }
    // Passes the same loop state each time, which is how one pass knows what the passes before it
    // saw.
    void tick() { away::away_tick(t.app, loop); }
    // Reports one signal at `at_ms` and lets the watch take it.
    void report(AwaySignal signal, std::int64_t at_ms) {
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // and may fail again further down.
        ASSERT_TRUE(t.platform.away(signal, at_ms)) << "no watch was on";
        tick();
    }
    // Counts the questions spawned since the test began, including those whose work has already
    // run. A second question therefore shows as 2, not 1.
    std::size_t questions_started() {
        const auto names = t.spawned_names();
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), "away-question"));
    }
    // The early poll answers (with the tray state as the test left it), then the question runs.
    void poll_answers_and_ask() {
        // The counter goes up before the question's work runs, so that work finds the poll
        // answered. Whatever the poll is meant to have found has to be in the tray state before
        // this helper is called.
        t.state.poll_answers.fetch_add(1);
        t.run_spawned("away-question");
    }
    // Scripts sent to the window for other reasons are left out, so a test can check the exact
    // number of away events. The label has to be a window the fake knows, since at() throws
    // otherwise.
    std::vector<std::string> away_scripts(const std::string& label) {
        std::vector<std::string> out;
        for (const auto& script : t.platform.windows.at(label).scripts)
            if (script.find(away::away_event_name) != std::string::npos) out.push_back(script);
        return out;
    }
    // Keeps the lines with the away prefix, in order. Tests compare the whole list, which also
    // proves that no further away line was written.
    std::vector<std::string> away_log() {
        std::vector<std::string> out;
        for (const auto& line : t.log_messages())
            if (line.starts_with("away: ")) out.push_back(line);
        return out;
    }

    fake::TestApp t;
    // One per test, so no time away is carried over from another test.
    away::AwayLoopState loop;
};

// The watch follows the timer: it starts with it, is left alone while nothing changes, and stops
// once when the timer is gone.
TEST_F(Away, NothingWatchesWhileNoTimerRuns) {
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(t.platform.count("start_away_watch"), 0u);
    EXPECT_FALSE(t.platform.away_watching());
    // Passing without a preferences file doesn't create one.
    EXPECT_FALSE(std::filesystem::exists(t.config_dir() / "away-prefs.json"));

    run_timer();
    tick();
    ASSERT_TRUE(t.platform.away_watching());
    // With no preferences saved, the platform is told to report idleness after the default of ten
    // minutes.
    EXPECT_EQ(t.platform.away_idle_after, std::optional<std::chrono::milliseconds>(minutes(10)));
    tick();  // a poll that changes nothing starts nothing more
    EXPECT_EQ(t.platform.count("start_away_watch"), 1u);

    no_timer();
    tick();
    EXPECT_FALSE(t.platform.away_watching());
    EXPECT_EQ(t.platform.count("stop_away_watch"), 1u);
    // Another pass without a timer must not stop the watch a second time, so both counts stay at
    // 1.
    tick();
    EXPECT_EQ(t.platform.count("start_away_watch"), 1u);
    EXPECT_EQ(t.platform.count("stop_away_watch"), 1u);
}

// Changed preferences reach a watch that is already on at its next tick, without the timer being
// restarted.
TEST_F(Away, TurnedOffOrAShorterTimeFollowsThePreferences) {
    run_timer();
    tick();
    ASSERT_TRUE(away::set_away_prefs_command(t.app, json{{"minutes", 3}}));
    tick();
    EXPECT_TRUE(t.platform.away_watching());
    // Went from 10 to 3 minutes while the same timer kept running.
    EXPECT_EQ(t.platform.away_idle_after, std::optional<std::chrono::milliseconds>(minutes(3)));
    ASSERT_TRUE(away::set_away_prefs_command(t.app, json{{"enabled", false}}));
    tick();
    EXPECT_FALSE(t.platform.away_watching());
}

// Both ticks find a timer running and no watch to be had. Comparing the full list shows that the
// second one adds no line, so a long-running timer doesn't fill the log.
TEST_F(Away, NoAwaySourceIsLoggedOnce) {
    t.platform.fail("start_away_watch", "no idle monitor");
    run_timer();
    tick();
    tick();
    EXPECT_EQ(away_log(), std::vector<std::string>{"away: time away cannot be noticed here (no idle monitor)"});
}

// How long away, from what to what: asked from exactly the threshold on.
TEST_F(Away, ThresholdAndStartOfTheTimeAway) {
    // Steps are listed in the order they are reported, which need not be the order of their times:
    // idleness is noticed late but dated back to the last input.
    struct Step {
        AwaySignal signal;
        std::int64_t at_min;  // minutes after the start of the test
    };
    // One time away. When asks is false, from_min and to_min are not looked at.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool asks;
        std::int64_t from_min;  // when asked
        std::int64_t to_min;
    };
    // A time away begins at the earliest of its overlapping reasons and ends when the last one is
    // over. In the case locked at 5 and idle since 1, input at 20 doesn't end it because the
    // screen is still locked. Unlocking at 21 does, giving 1 to 21. Likewise, resuming at 30 with
    // the lock still on leads to an end at 32.
    const std::vector<Case> cases = {
        {"idle exactly ten minutes", {{AwaySignal::Idle, 0}, {AwaySignal::Active, 10}}, true, 0, 10},
        {"idle a second short", {{AwaySignal::Idle, 0}, {AwaySignal::Active, 10}}, false, 0, 0},
        {"locked counts from the lock", {{AwaySignal::Locked, 0}, {AwaySignal::Unlocked, 12}}, true, 0, 12},
        {"a short lock", {{AwaySignal::Locked, 0}, {AwaySignal::Unlocked, 9}}, false, 0, 0},
        {"asleep counts from going to sleep", {{AwaySignal::Sleeping, 0}, {AwaySignal::Resumed, 600}}, true, 0, 600},
        {"idle before the lock: away from the last input",
         {{AwaySignal::Locked, 5}, {AwaySignal::Idle, 1}, {AwaySignal::Active, 20}, {AwaySignal::Unlocked, 21}},
         true,
         1,
         21},
        {"input at the lock screen is not back yet",
         {{AwaySignal::Locked, 0}, {AwaySignal::Idle, 0}, {AwaySignal::Active, 4}},
         false,
         0,
         0},
        {"asleep, then the lock screen until unlocked",
         {{AwaySignal::Locked, 0}, {AwaySignal::Sleeping, 0}, {AwaySignal::Resumed, 30}, {AwaySignal::Unlocked, 32}},
         true,
         0,
         32},
    };
    UtcZone utc;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own app and loop state. A question left open by one case would
        // otherwise take in the next case's time away instead of a new one being spawned.
        fake::TestApp fresh;
        fresh.add_config_windows();
        fresh.state.tray_state.with([](tray::TrayState& s) {
            s.session = tray::Session{"tok", "u", "c", "http://api"};
            s.running = tray::RunningTimer{"Acme Website", timer_start, 0, timer_start_text};
        });
        away::AwayLoopState state;
        // Starts the watch. Without this pass there would be nothing to take the signals and the
        // ASSERT on away() below would fail.
        away::away_tick(fresh.app, state);
        const std::int64_t base = fresh.clock.wall_ms.load();
        // Steps hold whole minutes, so the case that needs a second less is picked out by its
        // name. Its end becomes 600,000 - 1,000 = 599,000 ms, just under the threshold. Renaming
        // the case in the table without changing this text would turn it into exactly ten minutes,
        // which does ask.
        const bool short_by_a_second = std::string(c.name) == "idle a second short";
        for (const auto& step : c.steps) {
            std::int64_t at = base + step.at_min * minute_ms;
            if (short_by_a_second && step.signal == AwaySignal::Active) at -= 1000;
            ASSERT_TRUE(fresh.platform.away(step.signal, at));
            away::away_tick(fresh.app, state);
        }
        // The question is already in the state once the tick has spawned its work, so its times
        // can be checked without a poll or a dialog.
        const auto question = fresh.state.away_question.get();
        ASSERT_EQ(question.has_value(), c.asks);
        const auto names = fresh.spawned_names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "away-question"), c.asks ? 1 : 0);
        // There is no question to look into here, and reading through the empty optional below
        // would be undefined.
        if (!c.asks) continue;
        EXPECT_EQ(question->from_ms, base + c.from_min * minute_ms);
        EXPECT_EQ(question->to_ms, base + c.to_min * minute_ms);
        EXPECT_EQ(question->timer_started_at, timer_start);
    }
}

// Away since before the timer started: only the time since the start counts.
TEST_F(Away, TimeAwayCountsFromTheTimersStartAtTheEarliest) {
    // One minute ago, turned from the clock's milliseconds into the seconds a timer's start is
    // kept in.
    const std::int64_t started = now() / 1000 - 60;
    run_timer(started);
    tick();
    report(AwaySignal::Idle, now() - 12 * minute_ms);
    report(AwaySignal::Active, now());
    EXPECT_EQ(questions_started(), 0u) << "one minute of the timer's time, not twelve";

    // Ten minutes of the timer's time: asked, from the timer's start.
    report(AwaySignal::Idle, now() - 12 * minute_ms);
    // The timer was already one minute old, so nine more make exactly ten. The idle time reaches
    // back twelve minutes before that, but the part before the timer's start is cut off.
    t.clock.advance(minutes(9));
    report(AwaySignal::Active, now());
    ASSERT_EQ(questions_started(), 1u);
    EXPECT_EQ(t.state.away_question.get()->from_ms, started * 1000);
}

TEST_F(Away, AskedWithTheTimesAndTheProjectThenKept) {
    UtcZone utc;
    t.clock.wall_ms = 1'700'042'520'000;  // 2023-11-15T10:02:00Z
    run_timer();
    tick();
    // Away from 10:02. The 23 minutes added next give the 10:25 in the dialog's text.
    report(AwaySignal::Idle, now());
    t.clock.advance(minutes(23));
    report(AwaySignal::Active, now());
    ASSERT_EQ(questions_started(), 1u);
    EXPECT_TRUE(t.state.poll_now.load()) << "an early poll is asked for";
    EXPECT_TRUE(t.platform.dialog_records.empty()) << "nothing is asked before the poll answers";

    // An answer of false stands for the second button, "Keep the time", and true for the first. It
    // has to be queued before the question's work runs, as the dialog is answered within it.
    t.platform.dialog_answers = {false};
    poll_answers_and_ask();
    ASSERT_EQ(t.platform.dialog_records.size(), 1u);
    const auto& dialog = t.platform.dialog_records[0];
    EXPECT_EQ(dialog.title, "Kestrune");
    EXPECT_EQ(dialog.text, "You were away from 10:02 to 10:25 (23 min) while \u201cAcme Website\u201d was running.");
    // The extra parentheses keep the comma inside the braces from being read as the start of
    // another macro argument.
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Stop the timer", "Keep the time"}));
    EXPECT_EQ(dialog.default_button, "Keep the time") << "Enter keeps the time";
    EXPECT_EQ(away_log(),
              (std::vector<std::string>{"away: back after 23 min with a timer running; asking", "away: kept"}));
    // Once answered, the question is cleared, which makes room for the next one.
    EXPECT_FALSE(t.state.away_question.get());
    const auto names = t.spawned_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "tray-stop"), 0);
}

TEST_F(Away, StopTheTimerGoesThroughTheTraysStop) {
    run_timer();
    tick();
    report(AwaySignal::Locked, now());
    // Any reason to be away counts alike: fifteen minutes locked are over the ten-minute threshold
    // just as idle ones would be.
    t.clock.advance(minutes(15));
    report(AwaySignal::Unlocked, now());
    t.platform.dialog_answers = {true};
    poll_answers_and_ask();
    EXPECT_EQ(away_log().back(), "away: stopped the timer");
    const auto names = t.spawned_names();
    // The question spawns the same work the tray uses to stop a timer. That work isn't run in this
    // test, so the flag checked below is already up before the stop itself has been carried out.
    EXPECT_EQ(std::count(names.begin(), names.end(), "tray-stop"), 1);
    EXPECT_TRUE(t.state.stop_in_flight.load());
}

// The stop begins after the question is spawned but before it is answered. Choosing "Stop the
// timer" then must not spawn a second one.
TEST_F(Away, AStopUnderWayIsNotSentTwice) {
    run_timer();
    tick();
    report(AwaySignal::Idle, now());
    t.clock.advance(minutes(15));
    report(AwaySignal::Active, now());
    t.state.stop_in_flight = true;  // the tray's timer item was clicked meanwhile
    t.platform.dialog_answers = {true};
    poll_answers_and_ask();
    const auto names = t.spawned_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "tray-stop"), 0);
}

TEST_F(Away, NoQuestionWhenTheTimerStoppedMeanwhile) {
    // Stopped elsewhere while the computer slept: the tray learns it as it wakes.
    run_timer();
    tick();
    report(AwaySignal::Sleeping, now());
    t.clock.advance(minutes(60));
    // Signals the platform directly, because report() would tick at once. The timer has to be gone
    // before the watch takes the signal, so that one pass sees both the return and the missing
    // timer.
    ASSERT_TRUE(t.platform.away(AwaySignal::Resumed, now()));
    no_timer();
    tick();
    EXPECT_EQ(questions_started(), 0u);
    EXPECT_EQ(away_log(), std::vector<std::string>{"away: no question, the timer stopped meanwhile"});
    EXPECT_FALSE(t.platform.away_watching());

    // Another timer runs now: not the one the time away was spent on.
    run_timer();
    tick();
    report(AwaySignal::Idle, now());
    t.clock.advance(minutes(20));
    ASSERT_TRUE(t.platform.away(AwaySignal::Active, now()));
    // Same project and start text, but a start one hour later. The start alone makes it another
    // timer.
    run_timer(timer_start + 3600);
    tick();
    EXPECT_EQ(questions_started(), 0u);
    // One line for each of the two dropped times away.
    EXPECT_EQ(away_log().size(), 2u);
}

TEST_F(Away, NoQuestionWhenThePollerSeesTheStopWhileTheUserIsStillAway) {
    // Stopped elsewhere 30 minutes into a time away: the watch ends before the
    // user is back, and the log says why no question comes.
    run_timer();
    tick();
    report(AwaySignal::Idle, now());
    t.clock.advance(minutes(30));
    // No signal of a return comes before this. The tick that finds the timer gone has to end both
    // the watch and the open time away, which is 30 minutes long and so worth a log line.
    no_timer();
    tick();
    EXPECT_FALSE(t.platform.away_watching());
    EXPECT_EQ(questions_started(), 0u);
    EXPECT_EQ(away_log(), std::vector<std::string>{"away: no question, the timer stopped meanwhile"});

    // A short time away that ends with the timer is no news.
    run_timer();
    tick();
    report(AwaySignal::Idle, now());
    // Three minutes are under the threshold, so no question would have come anyway and the log
    // stays at its one line.
    t.clock.advance(minutes(3));
    no_timer();
    tick();
    EXPECT_EQ(away_log().size(), 1u);
}

TEST_F(Away, NoQuestionWhenTheEarlyPollFindsTheTimerStopped) {
    run_timer();
    tick();
    report(AwaySignal::Idle, now());
    t.clock.advance(minutes(30));
    report(AwaySignal::Active, now());
    ASSERT_EQ(questions_started(), 1u);
    // The question's work is already spawned, so it has to look at the timer again after the poll.
    // Finding none, it shows no dialog, sends the pages nothing and clears the question.
    no_timer();  // what the early poll found
    poll_answers_and_ask();
    EXPECT_TRUE(t.platform.dialog_records.empty());
    EXPECT_TRUE(away_scripts("main").empty());
    EXPECT_EQ(away_log(), std::vector<std::string>{"away: no question, the timer stopped meanwhile"});
    EXPECT_FALSE(t.state.away_question.get());
}

// Stopped and started again while the user was away: the timer running now is
// another one, and the time away was none of its.
TEST_F(Away, NoQuestionWhenTheEarlyPollFindsATimerWithAnotherStart) {
    run_timer();
    tick();
    report(AwaySignal::Idle, now());
    t.clock.advance(minutes(30));
    report(AwaySignal::Active, now());
    ASSERT_EQ(questions_started(), 1u);
    // The new start is 25 minutes after the old one. That a timer is running isn't enough: its
    // start has to match the one stored with the question.
    run_timer(timer_start + 25 * 60, "Other project");  // what the early poll found
    poll_answers_and_ask();
    EXPECT_TRUE(t.platform.dialog_records.empty());
    EXPECT_TRUE(away_scripts("main").empty());
    EXPECT_EQ(away_log(), std::vector<std::string>{"away: no question, the timer stopped meanwhile"});
    EXPECT_FALSE(t.state.away_question.get()) << "the question's slot is free again";

    // The next time away with that timer is asked about.
    tick();
    report(AwaySignal::Idle, now());
    t.clock.advance(minutes(30));
    report(AwaySignal::Active, now());
    ASSERT_EQ(questions_started(), 2u);
    poll_answers_and_ask();
    ASSERT_EQ(t.platform.dialog_records.size(), 1u);
    // The dialog names the project of the timer running now, not the one from the dropped
    // question.
    EXPECT_NE(t.platform.dialog_records[0].text.find("\u201cOther project\u201d"), std::string::npos);
}

// Times away that come while a question is open are joined to it. The start stays and the end
// moves, even though each further absence here is long enough for a question of its own.
TEST_F(Away, OneQuestionAtATimeItsEndMovesOn) {
    run_timer();
    tick();
    report(AwaySignal::Idle, now());
    t.clock.advance(minutes(12));
    report(AwaySignal::Active, now());
    const std::int64_t from = now() - 12 * minute_ms;
    // Away again before the question is up: the same question, a later end.
    report(AwaySignal::Locked, now());
    t.clock.advance(minutes(11));
    report(AwaySignal::Unlocked, now());
    EXPECT_EQ(questions_started(), 1u);
    auto question = t.state.away_question.get();
    ASSERT_TRUE(question);
    // 12 minutes idle and 11 locked, with no gap between them, make one time away of 23 minutes.
    EXPECT_EQ(question->from_ms, from);
    EXPECT_EQ(question->to_ms, now());

    // And once more while the dialog is open: the pages hear of the new end.
    t.platform.while_dialog_open = [&] {
        ASSERT_TRUE(t.platform.away(AwaySignal::Sleeping, now()));
        t.clock.advance(minutes(40));
        ASSERT_TRUE(t.platform.away(AwaySignal::Resumed, now()));
        tick();
    };
    poll_answers_and_ask();
    EXPECT_EQ(t.platform.dialog_records.size(), 1u);
    EXPECT_EQ(questions_started(), 1u);
    const auto scripts = away_scripts("main");
    // The first event goes out with the question, the second with the moved end: 12 + 11 = 23
    // minutes are 1380 seconds, and 40 more make 63 minutes, or 3780 seconds. The dialog and the
    // log line about asking are not repeated.
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_NE(scripts[0].find("\"seconds\":1380"), std::string::npos) << scripts[0];
    EXPECT_NE(scripts[1].find("\"seconds\":3780"), std::string::npos) << scripts[1];
    EXPECT_EQ(away_log(),
              (std::vector<std::string>{"away: back after 23 min with a timer running; asking", "away: kept"}));

    // Answered: the next time away asks again.
    report(AwaySignal::Idle, now());
    t.clock.advance(minutes(10));
    report(AwaySignal::Active, now());
    EXPECT_EQ(questions_started(), 2u);
}

TEST_F(Away, TrustedPagesOfBothWindowsGetTheEventUntrustedOnesNothing) {
    // Moves the popover to a foreign page, so it must get no script at all, while the main window
    // still gets its own.
    t.platform.windows.at("popover").url = "https://elsewhere.example/timer";
    t.clock.wall_ms = 1'700'042'520'000;
    run_timer();
    tick();
    // The signal is dated five minutes back from 10:02, so the time away starts at 09:57. Coming
    // back at 10:22 makes 25 minutes, the 1500 seconds in the event.
    report(AwaySignal::Idle, now() - 5 * minute_ms);
    t.clock.advance(minutes(20));
    report(AwaySignal::Active, now());
    poll_answers_and_ask();
    EXPECT_TRUE(away_scripts("popover").empty());
    ASSERT_EQ(away_scripts("main").size(), 1u);
    // The script checks the origin again inside the page, so the event isn't raised if the window
    // has moved to another site by the time the script runs. The timer's start is passed on in its
    // original text, with +00:00, while the two other times are written with Z.
    EXPECT_EQ(away_scripts("main")[0],
              "if (window.location.origin === \"http://localhost:3000\") window.dispatchEvent(new "
              "CustomEvent('kestrune:away', { detail: {\"from\":\"2023-11-15T09:57:00Z\",\"to\":\"2023-11-15T10:22:"
              "00Z\",\"seconds\":1500,\"timerStartedAt\":\"2023-11-14T19:26:40+00:00\"} }));");

    t.platform.windows.at("popover").url = "http://localhost:3000/timer";
    // Trust is decided when the event goes out: the page there now is the service's.
    away::AwayQuestion question;
    question.from_ms = 1000;
    question.to_ms = 61'000;
    // Called directly, without a watch or a dialog. The popover had no event before, so the count
    // of 1 is this one.
    away::dispatch_away_event(t.app, question);
    EXPECT_EQ(away_scripts("popover").size(), 1u);
}

TEST(AwayQuestionText, Table) {
    UtcZone utc;
    struct Case {
        std::int64_t from_ms, to_ms;
        std::optional<std::string> project;
        const char* text;
    };
    const std::int64_t ten_two = 1'700'042'520'000;  // 10:02 UTC
    // Lengths are cut to whole minutes: 23 min 59 s reads as 23 min. An empty project name is
    // treated like none. Hours appear from 60 minutes on, 65 giving 1 h 5 min, and zero minutes
    // are dropped, as in 16 h. That last case ends on the next day, and the text shows only the
    // time.
    const std::vector<Case> cases = {
        {ten_two, ten_two + 23 * minute_ms, "Acme Website",
         "You were away from 10:02 to 10:25 (23 min) while \u201cAcme Website\u201d was running."},
        {ten_two, ten_two + 23 * minute_ms + 59'000, std::nullopt,
         "You were away from 10:02 to 10:25 (23 min) while the timer was running."},
        {ten_two, ten_two + 65 * minute_ms, "",
         "You were away from 10:02 to 11:07 (1 h 5 min) while the timer was running."},
        {ten_two, ten_two + 16 * 60 * minute_ms, "B",
         "You were away from 10:02 to 02:02 (16 h) while \u201cB\u201d was running."},
    };
    for (const auto& c : cases) {
        away::AwayQuestion question;
        question.from_ms = c.from_ms;
        question.to_ms = c.to_ms;
        question.project_name = c.project;
        EXPECT_EQ(away::question_text(question), c.text);
    }
}

TEST(AwayRfc3339, FormatsUtc) {
    EXPECT_EQ(support::format_rfc3339_utc(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(support::format_rfc3339_utc(951'782'400), "2000-02-29T00:00:00Z");
    EXPECT_EQ(support::format_rfc3339_utc(1'700'042'520), "2023-11-15T10:02:00Z");
    // One second before the epoch has to land on the previous day, so the split into days must
    // round down, not towards zero.
    EXPECT_EQ(support::format_rfc3339_utc(-1), "1969-12-31T23:59:59Z");
    // Formatting and parsing have to undo each other. The values include the last second before a
    // leap day and the first of the year 2100.
    for (const std::int64_t s : {0LL, 951'782'399LL, 1'700'042'520LL, 4'102'444'800LL})
        EXPECT_EQ(support::parse_rfc3339_unix_seconds(support::format_rfc3339_utc(s)), s);
}

TEST(AwayPrefsFromText, Table) {
    struct Case {
        const char* text;
        std::optional<away::AwayPrefs> prefs;
        const char* error;
    };
    // A missing field takes its default and an unknown one is ignored, but a field that is there
    // has to be right. A null for minutes is refused in the file, unlike in the command, where
    // null means not given. The range includes both ends, 1 and 240.
    const std::vector<Case> cases = {
        {"{}", away::AwayPrefs{true, 10}, ""},
        {R"({"enabled":false})", away::AwayPrefs{false, 10}, ""},
        {R"({"enabled":true,"minutes":1})", away::AwayPrefs{true, 1}, ""},
        {R"({"minutes":240,"other":1})", away::AwayPrefs{true, 240}, ""},
        {R"({"minutes":0})", std::nullopt, "minutes has to be a whole number from 1 to 240."},
        {R"({"minutes":241})", std::nullopt, "minutes has to be a whole number from 1 to 240."},
        {R"({"minutes":-5})", std::nullopt, "minutes has to be a whole number from 1 to 240."},
        {R"({"minutes":10.5})", std::nullopt, "minutes has to be a whole number from 1 to 240."},
        {R"({"minutes":"10"})", std::nullopt, "minutes has to be a whole number from 1 to 240."},
        {R"({"minutes":null})", std::nullopt, "minutes has to be a whole number from 1 to 240."},
        {R"({"enabled":"yes"})", std::nullopt, "enabled has to be true or false."},
        {"[1]", std::nullopt, "Away time settings aren't an object."},
        {"{\"enabled\":", std::nullopt, "Away time settings aren't valid JSON."},
        {"", std::nullopt, "Away time settings aren't valid JSON."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto prefs = away::away_prefs_from_text(c.text);
        if (c.prefs) {
            ASSERT_TRUE(prefs) << prefs.error();
            EXPECT_EQ(*prefs, *c.prefs);
        } else {
            ASSERT_FALSE(prefs);
            EXPECT_EQ(prefs.error(), c.error);
        }
    }
    // The exact text matters, as tests below compare the saved file with it byte for byte.
    EXPECT_EQ(away::away_prefs_file_text(away::AwayPrefs{false, 25}), R"({"enabled":false,"minutes":25})");
}

// Calls the two preference commands through the bridge, so argument handling and error sentences
// are tested as a page would meet them. No timer runs here.
class AwayPrefsFile : public testing::Test {
protected:
    std::filesystem::path path() const { return t.config_dir() / "away-prefs.json"; }
    // The command as a page calls it, from a trusted page.
    std::expected<platform::CommandAnswer, std::string> call(const std::string& name, json args = json::object()) {
        // The outer optional tells whether a reply came at all; the expected inside is the
        // command's own result or error.
        std::optional<std::expected<platform::CommandAnswer, std::string>> answer;
        // The reply is stored through a reference to a local variable, so it has to come before
        // dispatch returns. If none has come by then, the caller gets the error "no answer"
        // instead of a crash.
        const bool handled = bridge::dispatch_desktop_command(
            t.app, platform::CommandCall{name, std::move(args), "main"}, [&](auto a) { answer = std::move(a); });
        EXPECT_TRUE(handled);
        return answer.value_or(std::unexpected(std::string("no answer")));
    }
    void SetUp() override { t.add_config_windows(); }
    fake::TestApp t;
};

TEST_F(AwayPrefsFile, ReadWrittenAndKeptAcrossAStart) {
    auto answer = call("desktop_away_prefs");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), R"({"enabled":true,"minutes":10})");
    EXPECT_FALSE(std::filesystem::exists(path())) << "reading writes nothing";

    // Only minutes is given, so enabled keeps its value. The answer holds the full preferences as
    // they now stand, not just the change.
    answer = call("desktop_set_away_prefs", {{"minutes", 25}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), R"({"enabled":true,"minutes":25})");
    EXPECT_EQ(fake::read_file(path()), R"({"enabled":true,"minutes":25})");
    // The null counts as not given: minutes stays at the 25 saved before, while enabled changes.
    answer = call("desktop_set_away_prefs", {{"enabled", false}, {"minutes", nullptr}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(fake::read_file(path()), R"({"enabled":false,"minutes":25})");
    // Saving must leave no temporary file behind in the config folder.
    for (const auto& entry : std::filesystem::directory_iterator(t.config_dir()))
        EXPECT_FALSE(entry.path().filename().string().find(".tmp") != std::string::npos) << entry.path();

    // A later start reads what was saved.
    fake::TestApp later;
    // The second app has a config folder of its own, so the saved file is copied over to stand for
    // a new start.
    fake::write_file(later.config_dir() / "away-prefs.json", fake::read_file(path()));
    EXPECT_EQ(away::load_away_prefs(later.app), (support::Result<away::AwayPrefs>(away::AwayPrefs{false, 25})));
}

TEST_F(AwayPrefsFile, WrongArgumentsAreRefusedWithASentenceAndChangeNothing) {
    // The 30 appears in none of the calls below, so any write by a refused call would show in the
    // file.
    fake::write_file(path(), R"({"enabled":true,"minutes":30})");
    struct Case {
        json args;
        const char* error;
    };
    // One wrong field refuses the whole call: with enabled given as 1, the valid 15 minutes are
    // not saved either. No arguments, an empty object and nothing but null fields all count as
    // giving nothing, while an array gets a sentence of its own.
    const std::vector<Case> cases = {
        {json{{"minutes", 0}}, "minutes has to be a whole number from 1 to 240."},
        {json{{"minutes", 241}}, "minutes has to be a whole number from 1 to 240."},
        {json{{"minutes", 2.5}}, "minutes has to be a whole number from 1 to 240."},
        {json{{"minutes", "15"}}, "minutes has to be a whole number from 1 to 240."},
        {json{{"enabled", 1}, {"minutes", 15}}, "enabled has to be true or false."},
        {json::object(), "Give enabled, minutes or both to change away time settings."},
        {json{{"enabled", nullptr}}, "Give enabled, minutes or both to change away time settings."},
        {json(nullptr), "Give enabled, minutes or both to change away time settings."},
        {json::array({1}), "Away time settings have to be an object."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const auto answer = call("desktop_set_away_prefs", c.args);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(fake::read_file(path()), R"({"enabled":true,"minutes":30})");
    }
    // Refused calls don't count as changes.
    EXPECT_EQ(t.state.away_prefs_changes.load(), 0u);
}

TEST_F(AwayPrefsFile, ABrokenFileIsRefusedReportedAndLeftAsItIs) {
    struct Case {
        std::string content;
        const char* error;
        const char* log;
    };
    // The page gets a short sentence and the log the details. The third file has 2 << 20 =
    // 2,097,152 bytes, twice the limit of 1,048,576. The last holds the byte 0xFF, which can't
    // occur in UTF-8.
    const std::vector<Case> cases = {
        {"{\"minutes\":", "Away time settings aren't valid JSON.",
         "away: prefs rejected (Away time settings aren't valid JSON.)"},
        {R"({"minutes":999})", "minutes has to be a whole number from 1 to 240.",
         "away: prefs rejected (minutes has to be a whole number from 1 to 240.)"},
        {std::string(2 << 20, ' '), "Couldn't read away time settings.",
         "away: could not read prefs (larger than 1048576 bytes)"},
        {"{\"a\":\"\xff\"}", "Couldn't read away time settings.", "away: could not read prefs (not valid UTF-8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        fake::TestApp fresh;
        fresh.add_config_windows();
        const auto file = fresh.config_dir() / "away-prefs.json";
        fake::write_file(file, c.content);
        // The commands still run on the fixture's app, but its config folder is now the one of
        // this case. Each case so has its own preferences file and its own log.
        t.platform.config_directory = fresh.config_dir();
        // Setting is refused as well, though its argument is valid: the new value would have to be
        // merged into preferences that can't be read, and saving would wipe out what the user has
        // there.
        for (const char* name : {"desktop_away_prefs", "desktop_set_away_prefs"}) {
            const auto answer = call(name, {{"minutes", 20}});
            ASSERT_FALSE(answer) << name;
            EXPECT_EQ(answer.error(), c.error);
        }
        EXPECT_EQ(fake::read_file(file), c.content) << "nothing repaired";
        const auto log = fake::read_file(fresh.config_dir() / "desktop.log");
        // Searched for, not compared, since the log file holds more than this message.
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
}

// The commands refuse a broken file, but the watch goes on with ten minutes, so a typing mistake
// doesn't turn the question off. The file stays as it was here too.
TEST_F(Away, ABrokenPreferencesFileWatchesWithTheDefaults) {
    fake::write_file(t.config_dir() / "away-prefs.json", "nonsense");
    run_timer();
    tick();
    EXPECT_EQ(t.platform.away_idle_after, std::optional<std::chrono::milliseconds>(minutes(10)));
    EXPECT_EQ(fake::read_file(t.config_dir() / "away-prefs.json"), "nonsense");
}

}  // namespace
}  // namespace kestrune
