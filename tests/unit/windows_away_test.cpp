// Time away on Windows, the parts that need no session: when the idle time
// is reported and when it is read again, and sleep and wake heard once each
// from the window's power messages.
#include <gtest/gtest.h>

#include <vector>

#include "windows/idle_schedule.hpp"
#include "windows/power_events.hpp"

namespace kestrune::windows {
namespace {

using platform::AwaySignal;

TEST(WindowsIdleSchedule, ReportsIdleAndActiveAndReadsAgainOnlyWhenTheAnswerCanChange) {
    constexpr std::uint64_t idle_after = 300'000;
    struct Reading {
        std::uint64_t idle_ms;
        std::optional<AwaySignal> signal;
        std::uint64_t since_ms_ago;  // checked with a signal
        std::uint32_t next_check_ms;
    };
    // A user who stops at once, is away for a while, comes back and stops again.
    const std::vector<Reading> readings = {
        {0, std::nullopt, 0, 300'000},                        // just typed: not before the idle time could be reached
        {120'000, std::nullopt, 0, 180'000},                  // input meanwhile? unknown: the rest of the way
        {299'950, std::nullopt, 0, least_check_ms},           // nearly there: a short wait, never a busy one
        {300'040, AwaySignal::Idle, 300'040, away_check_ms},  // away since the last input
        {301'040, std::nullopt, 0, away_check_ms},            // still away: once a second for the next input
        {400, AwaySignal::Active, 400, 299'600},              // input 400 ms ago: back since then
        {900, std::nullopt, 0, 299'100},
    };
    IdleState state;
    for (const auto& reading : readings) {
        const IdleStep step = idle_step(state, reading.idle_ms, idle_after);
        EXPECT_EQ(step.signal, reading.signal) << "at idle " << reading.idle_ms;
        if (reading.signal) {
            EXPECT_EQ(step.since_ms_ago, reading.since_ms_ago) << "at idle " << reading.idle_ms;
        }
        EXPECT_EQ(step.next_check_ms, reading.next_check_ms) << "at idle " << reading.idle_ms;
    }
}

TEST(WindowsIdleSchedule, IdleTimeCountsAcrossTheTickCountsWrap) {
    EXPECT_EQ(idle_since(5000, 2000), 3000u);
    EXPECT_EQ(idle_since(1000, 0xFFFFFC18u), 2000u);  // the last input 1 s before the wrap
}

TEST(WindowsPowerEvents, SleepAndWakeAreHeardOnceEach) {
    struct Event {
        WPARAM event;
        std::optional<PowerChange> change;
    };
    const std::vector<Event> events = {
        {PBT_APMRESUMEAUTOMATIC, PowerChange::Resumed},  // a wake whose sleep went unheard still counts
        {PBT_APMSUSPEND, PowerChange::Sleeping},
        {PBT_APMSUSPEND, std::nullopt},  // told twice (two registrations of one window)
        {PBT_APMRESUMEAUTOMATIC, PowerChange::Resumed},
        {PBT_APMRESUMESUSPEND, std::nullopt},  // the same wake, by the user's input
        {PBT_APMPOWERSTATUSCHANGE, std::nullopt},
        {PBT_POWERSETTINGCHANGE, std::nullopt},
        {PBT_APMSUSPEND, PowerChange::Sleeping},
        {PBT_APMRESUMESUSPEND, PowerChange::Resumed},
    };
    PowerState state;
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(power_change(state, events[i].event), events[i].change) << "event " << i;
}

}  // namespace
}  // namespace kestrune::windows
