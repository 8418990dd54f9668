#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/crash_reloads.hpp"

namespace kestrune {
namespace {

using std::chrono::seconds;

struct Case {
    std::string name;
    std::vector<int> ends;       // when the web process ended, seconds from the start
    std::vector<bool> reloaded;  // whether the page was loaded again each time
};

TEST(CrashReloads, ReloadsUnlessTheWebProcessKeepsEnding) {
    const std::vector<Case> cases = {
        {"one end", {0}, {true}},
        {"three in a minute", {0, 1, 2}, {true, true, true}},
        {"the fourth in a minute is not reloaded", {0, 1, 2, 3}, {true, true, true, false}},
        {"nor any later one within the minute", {0, 1, 2, 3, 30, 59}, {true, true, true, false, false, false}},
        {"a minute after the first reload, one more", {0, 1, 2, 3, 60}, {true, true, true, false, true}},
        {"refusals do not count", {0, 1, 2, 3, 4, 5, 61}, {true, true, true, false, false, false, true}},
        {"ends far apart always reload", {0, 100, 200, 300, 400}, {true, true, true, true, true}},
        {"three every minute", {0, 20, 40, 60, 80, 100}, {true, true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        support::CrashReloads reloads;
        const auto start = std::chrono::steady_clock::time_point{} + seconds(1000);
        std::vector<bool> seen;
        for (const int at : c.ends) seen.push_back(reloads.reload_after_crash(start + seconds(at)));
        EXPECT_EQ(seen, c.reloaded) << c.name;
    }
}

}  // namespace
}  // namespace kestrune
