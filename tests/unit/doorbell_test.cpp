/*
 * Checks with a real clock that a ring ends a wait early, is used up by it, and is kept if it
 * comes first.
 */
#include "support/doorbell.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kestrune::support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Doorbell, ARingWakesTheWaiterLongBeforeItsDeadlineAndIsUsedUp) {
    Doorbell bell;
    const auto start = Clock::now();
    std::thread waiter([&bell, start] { bell.wait_until(start + 60s); });
    // May come before or after the thread starts to wait; both must wake it.
    bell.ring();
    waiter.join();
    // Half the deadline separates a woken wait from an expired one.
    EXPECT_LT(Clock::now() - start, 30s);

    // The ring was used up: the next wait lasts until its deadline.
    const auto again = Clock::now();
    bell.wait_until(again + 50ms);
    EXPECT_GE(Clock::now() - again, 50ms);
}

TEST(Doorbell, ARingBeforeTheWaitIsNotLost) {
    Doorbell bell;
    bell.ring();
    const auto start = Clock::now();
    bell.wait_until(start + 60s);
    EXPECT_LT(Clock::now() - start, 30s);
}

}  // namespace
}  // namespace kestrune::support
