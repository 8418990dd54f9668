// The reminders against the fake clock, desk and notification facility: when
// "No timer is running" is due, what it says and what its actions do; the
// long-timer notice; the settings with their commands and file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "bridge/commands.hpp"
#include "fake/test_app.hpp"
#include "reminders/loop.hpp"
#include "reminders/prefs.hpp"
#include "reminders/schedule.hpp"
#include "support/libc.hpp"

namespace kestrune {
namespace {

using nlohmann::json;
using reminders::ReminderPrefs;

constexpr std::int64_t minute_ms = 60'000;

// Local times are read in the zone given for the length of a test.
class Zone {
public:
    explicit Zone(const char* tz) {
        if (const char* saved = std::getenv("TZ")) saved_ = saved;
        (void)support::set_environment("TZ", tz);
        support::reload_time_zone();
    }
    ~Zone() {
        if (saved_)
            (void)support::set_environment("TZ", *saved_);
        else
            support::unset_environment("TZ");
        support::reload_time_zone();
    }
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

private:
    std::optional<std::string> saved_;
};

// Wall-clock milliseconds of a UTC date and time. 2027-01-04 is a Monday.
std::int64_t utc(int year, unsigned month, unsigned day, int hour, int minute) {
    using namespace std::chrono;
    const sys_days date = year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    return duration_cast<milliseconds>(date.time_since_epoch() + hours{hour} + minutes{minute}).count();
}
std::int64_t monday(int hour, int minute) { return utc(2027, 1, 4, hour, minute); }

// ---- When the reminder is due -------------------------------------------

struct DueCase {
    const char* name;
    ReminderPrefs prefs;
    std::int64_t since_ms;
    std::int64_t now_ms;
    std::optional<std::int64_t> due_ms;
};

ReminderPrefs with_days(std::vector<int> days) {
    ReminderPrefs prefs;
    prefs.days = std::move(days);
    return prefs;
}

ReminderPrefs with_hours(int from, int to, int minutes) {
    ReminderPrefs prefs;
    prefs.from = from;
    prefs.to = to;
    prefs.minutes = minutes;
    return prefs;
}

TEST(ReminderDue, InsideAndOutsideTheHoursAndDays) {
    Zone zone("UTC");
    const std::vector<DueCase> cases = {
        {"before the hours: counted from their start", {}, monday(8, 0), monday(8, 0), monday(9, 30)},
        {"at the start of the hours", {}, monday(9, 0), monday(9, 0), monday(9, 30)},
        {"inside the hours", {}, monday(10, 0), monday(10, 0), monday(10, 30)},
        {"the last one before the end", {}, monday(17, 29), monday(17, 29), monday(17, 59)},
        {"due at the end is outside: the next day", {}, monday(17, 30), monday(17, 30), utc(2027, 1, 5, 9, 30)},
        {"across midnight", {}, monday(17, 40), monday(23, 50), utc(2027, 1, 5, 9, 30)},
        {"at the end of the hours", {}, monday(8, 0), monday(18, 0), utc(2027, 1, 5, 9, 30)},
        {"Friday evening: Monday", {}, utc(2027, 1, 8, 17, 40), utc(2027, 1, 8, 17, 40), utc(2027, 1, 11, 9, 30)},
        {"Saturday: Monday", {}, utc(2027, 1, 9, 12, 0), utc(2027, 1, 9, 12, 0), utc(2027, 1, 11, 9, 30)},
        {"passed while asleep: due now", {}, monday(8, 0), monday(11, 0), monday(9, 30)},
        {"woken the next morning: counted from the hours' start",
         {},
         monday(10, 0),
         utc(2027, 1, 5, 9, 10),
         utc(2027, 1, 5, 9, 30)},
        {"\"Not today\": counted from the next day", {}, utc(2027, 1, 5, 0, 0), monday(10, 0), utc(2027, 1, 5, 9, 30)},
        {"weekends only", with_days({6, 7}), utc(2027, 1, 8, 10, 0), utc(2027, 1, 8, 10, 0), utc(2027, 1, 9, 9, 30)},
        {"Sundays only, from a Monday", with_days({7}), monday(10, 0), monday(10, 0), utc(2027, 1, 10, 9, 30)},
        {"today's day only, after the hours: a week later", with_days({1}), monday(18, 0), monday(18, 0),
         utc(2027, 1, 11, 9, 30)},
        {"no days: never", with_days({}), monday(10, 0), monday(10, 0), std::nullopt},
        {"hours shorter than the interval: never", with_hours(9 * 60, 12 * 60, 240), monday(8, 0), monday(8, 0),
         std::nullopt},
        {"a minute's interval at the hours' last minute", with_hours(9 * 60, 18 * 60, 1), monday(17, 58),
         monday(17, 58), monday(17, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reminders::reminder_due(c.prefs, c.since_ms, c.now_ms), c.due_ms);
    }
}

TEST(ReminderDue, WorkingHoursAreLocalTimeAcrossADaylightSavingChange) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows C runtime reads no daylight-saving rules from TZ (it applies the US ones), "
                    "and the system's own zone cannot be changed for one test";
#endif
    // Central Europe: UTC+1 in winter, UTC+2 from the last Sunday of March (2027-03-28).
    Zone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const ReminderPrefs prefs;
    // Friday 17:40 local (16:40 UTC): Monday 09:30 local, which is 07:30 UTC after the change.
    EXPECT_EQ(reminders::reminder_due(prefs, utc(2027, 3, 26, 16, 40), utc(2027, 3, 26, 16, 40)),
              utc(2027, 3, 29, 7, 30));
    EXPECT_EQ(reminders::next_day_start(utc(2027, 3, 27, 12, 0)), utc(2027, 3, 27, 23, 0));
    EXPECT_EQ(reminders::next_day_start(utc(2027, 3, 28, 12, 0)), utc(2027, 3, 28, 22, 0));
}

// ---- The reminder thread's steps ----------------------------------------

class Reminders : public testing::Test {
protected:
    void SetUp() override {
        t.add_config_windows();
        t.clock.wall_ms = monday(10, 0);
        sign_in();
        ASSERT_TRUE(reminders::start_reminder_loop(t.app));  // gives the fake its handler; the thread is not run
        first_due = tick();                                  // the session has arrived at 10:00
    }
    void sign_in() {
        t.state.tray_state.with([](tray::TrayState& s) { s.session = tray::Session{"tok", "u", "c", "http://api"}; });
    }
    void run_timer(std::int64_t started_at_ms, std::optional<std::string> project = "Acme Website") {
        t.state.tray_state.with([&](tray::TrayState& s) {
            s.running = tray::RunningTimer{std::move(project), started_at_ms / 1000, 0, "text"};
        });
    }
    void no_timer() {
        t.state.tray_state.with([](tray::TrayState& s) { s.running.reset(); });
    }
    // The service cannot be reached: the polls fail and, from the third, the tray shows no timer.
    void polls_fail() {
        t.state.tray_state.with([](tray::TrayState& s) {
            s.poll_failed = true;
            s.unreachable = true;
            s.running.reset();
        });
    }
    void polls_answer() {
        t.state.tray_state.with([](tray::TrayState& s) { s.poll_failed = s.unreachable = false; });
    }
    void at(std::int64_t ms) { t.clock.wall_ms = ms; }
    std::optional<std::int64_t> tick() { return reminders::reminder_tick(t.app, loop); }
    void set_prefs(const json& args) { ASSERT_TRUE(reminders::set_reminder_prefs_command(t.app, args)); }
    std::size_t shown(const std::string& id) {
        return static_cast<std::size_t>(std::count_if(t.platform.notifications_shown.begin(),
                                                      t.platform.notifications_shown.end(),
                                                      [&](const auto& n) { return n.id == id; }));
    }
    std::vector<std::string> reminder_log() {
        std::vector<std::string> out;
        for (const auto& line : t.log_messages())
            if (line.starts_with("reminder: ")) out.push_back(line);
        return out;
    }

    Zone zone{"UTC"};
    fake::TestApp t;
    reminders::ReminderLoopState loop;
    std::optional<std::int64_t> first_due;
};

TEST_F(Reminders, EveryIntervalCountedFromTheSessionsArrivalWithItsTextsAndActions) {
    EXPECT_EQ(first_due, monday(10, 30)) << "the session arrived at 10:00";
    EXPECT_EQ(tick(), monday(10, 30));
    EXPECT_TRUE(t.platform.notifications_shown.empty());
    at(monday(10, 29));
    EXPECT_EQ(tick(), monday(10, 30));
    EXPECT_TRUE(t.platform.notifications_shown.empty());

    at(monday(10, 30));
    EXPECT_EQ(tick(), monday(11, 0));
    ASSERT_EQ(t.platform.notifications_shown.size(), 1u);
    const platform::Notification expected{"no-timer",
                                          "No timer is running",
                                          "Start one so this time counts.",
                                          {{"open-timer", "Open the timer"}, {"not-today", "Not today"}}};
    EXPECT_EQ(t.platform.notifications_shown[0], expected);
    EXPECT_EQ(t.platform.count("read_desk"), 1u) << "the desk is read once, when due";

    // The next replaces it: one on screen.
    at(monday(11, 0));
    EXPECT_EQ(tick(), monday(11, 30));
    EXPECT_EQ(shown("no-timer"), 2u);
    EXPECT_EQ(t.platform.notifications_on_screen.size(), 1u);
    EXPECT_EQ(t.platform.count("read_desk"), 2u);
    EXPECT_EQ(reminder_log(),
              (std::vector<std::string>{"reminder: no timer is running", "reminder: no timer is running"}));
}

TEST_F(Reminders, CountedFromTheLastStopAndWithdrawnWhenATimerStarts) {
    at(monday(10, 30));
    tick();
    ASSERT_EQ(t.platform.notifications_on_screen.count("no-timer"), 1u);

    at(monday(10, 40));
    run_timer(monday(10, 40));
    EXPECT_EQ(tick(), monday(20, 40)) << "only the long-timer notice can come now";
    EXPECT_EQ(t.platform.count("withdraw_notification no-timer"), 1u);
    EXPECT_TRUE(t.platform.notifications_on_screen.empty());

    at(monday(11, 5));
    no_timer();
    EXPECT_EQ(tick(), monday(11, 35)) << "counted from the stop";
    at(monday(11, 30));
    tick();
    EXPECT_EQ(shown("no-timer"), 1u);
    at(monday(11, 35));
    tick();
    EXPECT_EQ(shown("no-timer"), 2u);
}

// The tray shows no timer while the service cannot be reached; whether one
// runs is not known, so no reminder says that none does.
TEST_F(Reminders, NoneWhileThePollsFailAndCountedAgainFromTheFirstAnswer) {
    struct Case {
        const char* name;
        bool timer_before;  // a timer ran when the polls began to fail
        bool timer_after;   // and the first answer says one runs
    };
    for (const Case& c : {Case{"no timer before or after", false, false}, Case{"a timer throughout", true, true},
                          Case{"a timer that stopped meanwhile", true, false}}) {
        fake::TestApp other;
        other.add_config_windows();
        other.clock.wall_ms = monday(10, 0);
        other.state.tray_state.with([&](tray::TrayState& s) {
            s.session = tray::Session{"tok", "u", "c", "http://api"};
            if (c.timer_before) s.running = tray::RunningTimer{"Acme", monday(9, 0) / 1000, 0, "text"};
        });
        reminders::ReminderLoopState state;
        (void)reminders::reminder_tick(other.app, state);

        other.clock.wall_ms = monday(10, 20);
        other.state.tray_state.with([](tray::TrayState& s) {
            s.poll_failed = s.unreachable = true;
            s.running.reset();
        });
        EXPECT_EQ(reminders::reminder_tick(other.app, state), std::nullopt) << c.name << ": nothing is due";
        for (const auto at : {monday(10, 30), monday(11, 0), monday(12, 0)}) {
            other.clock.wall_ms = at;
            EXPECT_EQ(reminders::reminder_tick(other.app, state), std::nullopt) << c.name;
        }
        EXPECT_TRUE(other.platform.notifications_shown.empty()) << c.name;
        EXPECT_EQ(other.platform.count("read_desk"), 0u) << c.name;

        // The first answer, at 12:10: the half hour counts from it.
        other.clock.wall_ms = monday(12, 10);
        other.state.tray_state.with([&](tray::TrayState& s) {
            s.poll_failed = s.unreachable = false;
            if (c.timer_after) s.running = tray::RunningTimer{"Acme", monday(9, 0) / 1000, 0, "text"};
        });
        const auto next = reminders::reminder_tick(other.app, state);
        if (c.timer_after) {
            EXPECT_EQ(next, monday(19, 0)) << c.name << ": only the long-timer notice, from the same start";
            continue;
        }
        EXPECT_EQ(next, monday(12, 40)) << c.name;
        EXPECT_TRUE(other.platform.notifications_shown.empty()) << c.name << ": not at once";
        other.clock.wall_ms = monday(12, 40);
        (void)reminders::reminder_tick(other.app, state);
        EXPECT_EQ(other.platform.notifications_shown.size(), 1u) << c.name;
    }
}

// The long-timer notice keeps the timer's start across an outage: none while
// the polls fail, and once they answer it comes as due from that start, once.
TEST_F(Reminders, TheLongTimerNoticeKeepsItsStartAcrossAnOutage) {
    run_timer(monday(8, 2));
    EXPECT_EQ(tick(), monday(18, 2));
    at(monday(17, 50));
    polls_fail();
    EXPECT_EQ(tick(), std::nullopt);
    at(monday(18, 2));
    tick();
    EXPECT_EQ(shown("long-timer"), 0u) << "not known to run";

    at(monday(18, 30));
    polls_answer();
    run_timer(monday(8, 2));
    tick();
    EXPECT_EQ(shown("long-timer"), 1u) << "overdue from its start";
    EXPECT_EQ(shown("no-timer"), 0u);

    // A notice on screen stays through the next outage and is not shown again after it.
    at(monday(19, 0));
    polls_fail();
    tick();
    EXPECT_EQ(t.platform.count("withdraw_notification long-timer"), 0u);
    at(monday(19, 30));
    polls_answer();
    run_timer(monday(8, 2));
    tick();
    EXPECT_EQ(shown("long-timer"), 1u);
    EXPECT_EQ(t.platform.count("withdraw_notification long-timer"), 0u);
}

TEST_F(Reminders, NoneWhileAwayFromTheDesk) {
    struct Case {
        const char* name;
        platform::DeskReading desk;
        bool reminded;
    };
    const std::vector<Case> cases = {
        {"idle for five minutes", {std::chrono::minutes(5), false}, false},
        {"idle for an hour", {std::chrono::minutes(60), false}, false},
        {"locked", {std::chrono::seconds(3), true}, false},
        {"idle just under five minutes", {std::chrono::milliseconds(5 * minute_ms - 1), false}, true},
    };
    std::int64_t due = monday(10, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = t.platform.notifications_shown.size();
        t.platform.desk = c.desk;
        at(due);
        const auto next = tick();
        EXPECT_EQ(t.platform.notifications_shown.size() - before, c.reminded ? 1u : 0u);
        EXPECT_EQ(next, due + 30 * minute_ms) << "counted anew either way";
        EXPECT_EQ(reminder_log().back(),
                  c.reminded ? "reminder: no timer is running" : "reminder: due, but the user is not at the desk");
        due = *next;
    }
}

TEST_F(Reminders, ADeskThatCannotBeReadCountsAsThereAndIsLoggedOnce) {
    t.platform.fail("read_desk", "no idle time and no lock state to read");
    for (const auto when : {monday(10, 30), monday(11, 0)}) {
        at(when);
        tick();
    }
    EXPECT_EQ(shown("no-timer"), 2u);
    const auto log = t.log_messages();
    EXPECT_EQ(
        std::count(log.begin(), log.end(),
                   "reminder: cannot tell whether the user is at the desk (no idle time and no lock state to read)"),
        1);
}

TEST_F(Reminders, NotTodayHoldsThemUntilTheNextDaysHours) {
    at(monday(10, 30));
    tick();
    ASSERT_TRUE(t.platform.choose("no-timer", "not-today"));
    at(monday(10, 31));
    EXPECT_EQ(tick(), utc(2027, 1, 5, 9, 30));
    EXPECT_EQ(reminder_log().back(), "reminder: not today");
    for (const auto when : {monday(11, 0), monday(17, 59), utc(2027, 1, 5, 9, 29)}) {
        at(when);
        tick();
    }
    EXPECT_EQ(shown("no-timer"), 1u);
    at(utc(2027, 1, 5, 9, 30));
    tick();
    EXPECT_EQ(shown("no-timer"), 2u);
}

TEST_F(Reminders, OpenTheTimerAndAClickShowTheTimerWindow) {
    for (const char* action : {"open-timer", platform::notification_clicked}) {
        SCOPED_TRACE(action);
        t.platform.forget_calls();
        at(t.clock.wall_ms + 30 * minute_ms);
        tick();
        ASSERT_EQ(t.platform.count("show_notification no-timer"), 1u);
        ASSERT_TRUE(t.platform.choose("no-timer", action));
        tick();
        EXPECT_EQ(t.platform.count("show popover"), 1u);
        EXPECT_EQ(t.platform.count("withdraw_notification no-timer"), 0u) << "the desktop took it off already";
    }
}

TEST_F(Reminders, NothingOutsideTheHoursWithRemindersOffOrSignedOut) {
    at(utc(2027, 1, 9, 10, 0));  // Saturday
    EXPECT_EQ(tick(), utc(2027, 1, 11, 9, 30));
    at(utc(2027, 1, 10, 12, 0));
    tick();
    EXPECT_TRUE(t.platform.notifications_shown.empty());

    at(utc(2027, 1, 11, 9, 30));
    tick();
    ASSERT_EQ(shown("no-timer"), 1u);
    set_prefs({{"enabled", false}});
    EXPECT_EQ(tick(), std::nullopt) << "off: only a change wakes the thread";
    EXPECT_TRUE(t.platform.notifications_on_screen.empty()) << "turning them off takes the shown one away";
    at(utc(2027, 1, 11, 12, 0));
    EXPECT_EQ(tick(), std::nullopt);

    set_prefs({{"enabled", true}});
    t.state.tray_state.with([](tray::TrayState& s) { s.session.reset(); });
    EXPECT_EQ(tick(), std::nullopt) << "signed out";
    EXPECT_EQ(shown("no-timer"), 1u);
    EXPECT_EQ(t.platform.count("read_desk"), 1u);
}

TEST_F(Reminders, WithoutANotificationServiceTheyGoOnAndSayItOnce) {
    t.platform.fail("show_notification", "no notification service on the session bus");
    for (const auto when : {monday(10, 30), monday(11, 0)}) {
        at(when);
        tick();
    }
    EXPECT_EQ(t.platform.count("show_notification no-timer"), 2u);
    const auto log = t.log_messages();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "reminder: notifications cannot be shown here (no notification service on the session bus)"),
              1);
}

TEST_F(Reminders, TheLongTimerNoticeOncePerStart) {
    run_timer(monday(8, 2));
    EXPECT_EQ(tick(), monday(18, 2));
    at(monday(18, 1));
    tick();
    EXPECT_EQ(shown("long-timer"), 0u);

    at(monday(18, 2));
    EXPECT_EQ(tick(), std::nullopt) << "pointed out: nothing more is due while it runs";
    ASSERT_EQ(t.platform.notifications_shown.size(), 1u);
    const platform::Notification expected{"long-timer",
                                          "The timer has been running for 10 h",
                                          "\u201c"
                                          "Acme Website"
                                          "\u201d since 08:02.",
                                          {{"stop-timer", "Stop the timer"}, {"keep-running", "Keep it running"}}};
    EXPECT_EQ(t.platform.notifications_shown[0], expected);
    at(monday(20, 0));
    tick();
    EXPECT_EQ(shown("long-timer"), 1u);
    EXPECT_EQ(reminder_log(), (std::vector<std::string>{"reminder: the timer has been running for 10 h"}));

    // The timer stops: the notice goes with it.
    no_timer();
    tick();
    EXPECT_EQ(t.platform.count("withdraw_notification long-timer"), 1u);
}

TEST_F(Reminders, NoLongTimerNoticeForATimerStoppedAndStartedAgainBeforeTheHour) {
    set_prefs({{"longTimerHours", 1}});
    run_timer(monday(9, 30));
    EXPECT_EQ(tick(), monday(10, 30));
    at(monday(10, 20));
    no_timer();
    tick();
    run_timer(monday(10, 25), std::nullopt);
    EXPECT_EQ(tick(), monday(11, 25));
    at(monday(10, 30));
    tick();
    EXPECT_EQ(shown("long-timer"), 0u);
    at(monday(11, 25));
    tick();
    ASSERT_EQ(shown("long-timer"), 1u);
    EXPECT_EQ(t.platform.notifications_shown.back().title, "The timer has been running for 1 h");
    EXPECT_EQ(t.platform.notifications_shown.back().body, "The timer has run since 10:25.");
}

TEST_F(Reminders, TheLongTimerNoticeIsOffWithNull) {
    set_prefs({{"longTimerHours", nullptr}});
    run_timer(monday(0, 0));
    EXPECT_EQ(tick(), std::nullopt);
    EXPECT_TRUE(t.platform.notifications_shown.empty());
}

TEST_F(Reminders, StopTheTimerSendsOneStopOfThatTimerOnly) {
    run_timer(monday(0, 0));
    tick();
    ASSERT_EQ(shown("long-timer"), 1u);
    ASSERT_TRUE(t.platform.choose("long-timer", "stop-timer"));
    tick();
    auto names = t.spawned_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "tray-stop"), 1);
    EXPECT_EQ(reminder_log().back(), "reminder: stopping the timer");

    // "Keep it running" does nothing; a stop for a timer that changed meanwhile is not sent.
    ASSERT_TRUE(t.platform.choose("long-timer", "keep-running"));
    tick();
    run_timer(monday(9, 0));
    ASSERT_TRUE(t.platform.choose("long-timer", "stop-timer"));
    tick();
    names = t.spawned_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "tray-stop"), 1);
    EXPECT_EQ(reminder_log().back(), "reminder: not stopped, the timer changed meanwhile");
}

// ---- The settings: commands and file ------------------------------------

class ReminderPrefsFile : public testing::Test {
protected:
    std::filesystem::path path() const { return t.config_dir() / "reminder-prefs.json"; }
    std::expected<platform::CommandAnswer, std::string> call(const std::string& name, json args = json::object()) {
        std::optional<std::expected<platform::CommandAnswer, std::string>> answer;
        const bool handled = bridge::dispatch_desktop_command(
            t.app, platform::CommandCall{name, std::move(args), "main"}, [&](auto a) { answer = std::move(a); });
        EXPECT_TRUE(handled);
        return answer.value_or(std::unexpected(std::string("no answer")));
    }
    void SetUp() override { t.add_config_windows(); }
    fake::TestApp t;
};

constexpr const char* default_view =
    R"({"enabled":true,"minutes":30,"days":[1,2,3,4,5],"from":"09:00","to":"18:00","longTimerHours":10})";

TEST_F(ReminderPrefsFile, TheDefaultsThenEveryMemberChangedAndKept) {
    auto answer = call("desktop_reminder_prefs");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), default_view);
    EXPECT_FALSE(std::filesystem::exists(path())) << "reading writes nothing";

    struct Case {
        json args;
        const char* view;
    };
    const std::vector<Case> cases = {
        {{{"minutes", 1}},
         R"({"enabled":true,"minutes":1,"days":[1,2,3,4,5],"from":"09:00","to":"18:00","longTimerHours":10})"},
        {{{"minutes", 240}, {"enabled", false}},
         R"({"enabled":false,"minutes":240,"days":[1,2,3,4,5],"from":"09:00","to":"18:00","longTimerHours":10})"},
        {{{"days", {7, 1, 3}}},
         R"({"enabled":false,"minutes":240,"days":[1,3,7],"from":"09:00","to":"18:00","longTimerHours":10})"},
        {{{"days", json::array()}},
         R"({"enabled":false,"minutes":240,"days":[],"from":"09:00","to":"18:00","longTimerHours":10})"},
        {{{"from", "00:00"}, {"to", "23:59"}},
         R"({"enabled":false,"minutes":240,"days":[],"from":"00:00","to":"23:59","longTimerHours":10})"},
        {{{"to", "00:01"}},
         R"({"enabled":false,"minutes":240,"days":[],"from":"00:00","to":"00:01","longTimerHours":10})"},
        {{{"longTimerHours", 24}},
         R"({"enabled":false,"minutes":240,"days":[],"from":"00:00","to":"00:01","longTimerHours":24})"},
        {{{"longTimerHours", 1}, {"minutes", nullptr}},
         R"({"enabled":false,"minutes":240,"days":[],"from":"00:00","to":"00:01","longTimerHours":1})"},
        {{{"longTimerHours", nullptr}},
         R"({"enabled":false,"minutes":240,"days":[],"from":"00:00","to":"00:01","longTimerHours":null})"},
    };
    std::uint64_t changes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        answer = call("desktop_set_reminder_prefs", c.args);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->dump(), c.view);
        EXPECT_EQ(fake::read_file(path()), c.view) << "written whole and compactly";
        EXPECT_EQ(call("desktop_reminder_prefs")->dump(), c.view);
        EXPECT_EQ(t.state.reminder_prefs_changes.load(), ++changes);
    }
    for (const auto& entry : std::filesystem::directory_iterator(t.config_dir()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    // The same again changes nothing and wakes nobody.
    ASSERT_TRUE(call("desktop_set_reminder_prefs", {{"longTimerHours", nullptr}}));
    EXPECT_EQ(t.state.reminder_prefs_changes.load(), changes);

    fake::TestApp later;
    fake::write_file(later.config_dir() / "reminder-prefs.json", fake::read_file(path()));
    EXPECT_EQ(reminders::reminder_prefs_view(*reminders::load_reminder_prefs(later.app)).dump(),
              R"({"enabled":false,"minutes":240,"days":[],"from":"00:00","to":"00:01","longTimerHours":null})");
}

TEST_F(ReminderPrefsFile, WrongArgumentsAreRefusedWithASentenceAndNothingIsWritten) {
    const std::string saved =
        R"({"enabled":true,"minutes":30,"days":[1,2],"from":"08:00","to":"17:00","longTimerHours":9})";
    fake::write_file(path(), saved);
    const char* minutes = "minutes has to be a whole number from 1 to 240.";
    const char* days = "days has to be a list of day numbers from 1 (Monday) to 7 (Sunday).";
    const char* from = "from has to be a time of day as HH:MM, from 00:00 to 23:59.";
    const char* to = "to has to be a time of day as HH:MM, from 00:00 to 23:59.";
    const char* hours = "longTimerHours has to be a whole number from 1 to 24, or null.";
    const char* nothing = "Give enabled, minutes, days, from, to or longTimerHours to change reminder settings.";
    struct Case {
        json args;
        const char* error;
    };
    const std::vector<Case> cases = {
        {{{"enabled", "yes"}}, "enabled has to be true or false."},
        {{{"minutes", 0}}, minutes},
        {{{"minutes", 241}}, minutes},
        {{{"minutes", 2.5}}, minutes},
        {{{"minutes", "30"}}, minutes},
        {{{"minutes", 18446744073709551615ull}}, minutes},
        {{{"days", {0}}}, days},
        {{{"days", {8}}}, days},
        {{{"days", {1.5}}}, days},
        {{{"days", {"1"}}}, days},
        {{{"days", 1}}, days},
        {{{"days", {1, 2, 1}}}, "days has to name each day only once."},
        {{{"from", "9:00"}}, from},
        {{{"from", "24:00"}}, from},
        {{{"from", "09:60"}}, from},
        {{{"from", "09.00"}}, from},
        {{{"from", 900}}, from},
        {{{"from", " 9:00"}}, from},
        {{{"to", "18:00:00"}}, to},
        {{{"from", "17:00"}, {"to", "17:00"}}, "from has to be before to."},
        {{{"from", "18:00"}}, "from has to be before to."},
        {{{"to", "07:59"}}, "from has to be before to."},
        {{{"longTimerHours", 0}}, hours},
        {{{"longTimerHours", 25}}, hours},
        {{{"longTimerHours", true}}, hours},
        {{{"colour", "red"}},
         "\u201c"
         "colour"
         "\u201d is not a reminder setting."},
        {{{"minutes", 10}, {"colour", "red"}},
         "\u201c"
         "colour"
         "\u201d is not a reminder setting."},
        {json::object(), nothing},
        {{{"minutes", nullptr}}, nothing},
        {json(nullptr), nothing},
        {json::array({1}), "Reminder settings have to be an object."},
        {json("minutes"), "Reminder settings have to be an object."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const auto answer = call("desktop_set_reminder_prefs", c.args);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(fake::read_file(path()), saved);
    }
    EXPECT_EQ(t.state.reminder_prefs_changes.load(), 0u);
}

TEST_F(ReminderPrefsFile, ABrokenOrOversizedFileIsRefusedReportedAndLeftAsItIs) {
    struct Case {
        std::string content;
        const char* error;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"{\"minutes\":", "Reminder settings aren't valid JSON.",
         "reminder: prefs rejected (Reminder settings aren't valid JSON.)"},
        {"[1]", "Reminder settings aren't an object.",
         "reminder: prefs rejected (Reminder settings aren't an object.)"},
        {R"({"days":[1,1]})", "days has to name each day only once.",
         "reminder: prefs rejected (days has to name each day only once.)"},
        {R"({"from":"19:00"})", "from has to be before to.", "reminder: prefs rejected (from has to be before to.)"},
        {std::string(2 << 20, ' '), "Couldn't read reminder settings.",
         "reminder: could not read prefs (larger than 1048576 bytes)"},
        {"{\"a\":\"\xff\"}", "Couldn't read reminder settings.", "reminder: could not read prefs (not valid UTF-8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        fake::TestApp fresh;
        fresh.add_config_windows();
        const auto file = fresh.config_dir() / "reminder-prefs.json";
        fake::write_file(file, c.content);
        t.platform.config_directory = fresh.config_dir();
        for (const char* name : {"desktop_reminder_prefs", "desktop_set_reminder_prefs"}) {
            const auto answer = call(name, {{"minutes", 20}});
            ASSERT_FALSE(answer) << name;
            EXPECT_EQ(answer.error(), c.error);
        }
        EXPECT_EQ(fake::read_file(file), c.content) << "nothing repaired";
        const auto log = fake::read_file(fresh.config_dir() / "desktop.log");
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
}

TEST_F(ReminderPrefsFile, TheRemindersGoByTheDefaultsWhenTheFileIsBroken) {
    Zone zone("UTC");
    fake::write_file(path(), "nonsense");
    t.clock.wall_ms = monday(10, 0);
    t.state.tray_state.with([](tray::TrayState& s) { s.session = tray::Session{"tok", "u", "c", "http://api"}; });
    reminders::ReminderLoopState loop;
    EXPECT_EQ(reminders::reminder_tick(t.app, loop), monday(10, 30));
    EXPECT_EQ(fake::read_file(path()), "nonsense");
}

TEST_F(ReminderPrefsFile, TheFileIsReadOnlyAgainAfterAChange) {
    t.clock.wall_ms = monday(10, 0);
    t.state.tray_state.with([](tray::TrayState& s) { s.session = tray::Session{"tok", "u", "c", "http://api"}; });
    Zone zone("UTC");
    reminders::ReminderLoopState loop;
    EXPECT_EQ(reminders::reminder_tick(t.app, loop), monday(10, 30));
    ASSERT_TRUE(call("desktop_set_reminder_prefs", {{"minutes", 5}}));
    EXPECT_EQ(reminders::reminder_tick(t.app, loop), monday(10, 5));
    // Written behind the program's back: not read until a change is announced.
    fake::write_file(path(), R"({"minutes":60})");
    EXPECT_EQ(reminders::reminder_tick(t.app, loop), monday(10, 5));
}

}  // namespace
}  // namespace kestrune
