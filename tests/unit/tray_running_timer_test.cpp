/*
 * Table tests for turning the API's JSON into a RunningTimer: RFC 3339 text to Unix seconds, hours
 * to whole base seconds, and the body as a whole. The start time decides whether there is a timer
 * at all. Bad hours or a bad project name cost just that field: the hours become 0 and the name
 * stays empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "support/rfc3339.hpp"
#include "tray/running_timer.hpp"

namespace kestrune::tray {
namespace {

using nlohmann::json;
constexpr std::int64_t may_first_0930 = 1714555800;  // 2024-05-01T09:30:00Z
// Where base seconds stop when the hours are too large to fit.
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();

TEST(TrayRfc3339, Table) {
    // An empty seconds value means the text must be refused.
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // An offset is subtracted to reach UTC: 11:30+02:00 and 04:00-05:30 are both 09:30Z. A
    // fraction is dropped toward the earlier second, also before 1970, so half a second before the
    // epoch gives -1 and not 0. The day is checked against the month and the leap-year rule: 2000
    // has a 29 February, 2100 has none. Missing offsets, missing digits and surrounding spaces are
    // refused.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2024-05-01T09:30:00Z", may_first_0930},
        {"2024-05-01t09:30:00z", may_first_0930},
        {"2024-05-01 09:30:00Z", may_first_0930},
        {"2024-05-01T09:30:00.999999Z", may_first_0930},
        {"2024-05-01T11:30:00+02:00", may_first_0930},
        {"2024-05-01T04:00:00.5-05:30", may_first_0930},
        {"2024-05-01T09:30:00+00:00", may_first_0930},
        {"2024-05-01T09:30:00-00:00", may_first_0930},
        {"1969-12-31T23:59:59.5Z", -1},
        {"2000-02-29T00:00:00Z", 951782400},
        {"2016-12-31T23:59:60Z", 1483228800},  // a leap second reads as the next second
        {"0000-01-01T00:00:00Z", -62167219200},
        {"9999-12-31T23:59:59Z", 253402300799},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2100-02-29T00:00:00Z", std::nullopt},
        {"2024-04-31T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-00-01T00:00:00Z", std::nullopt},
        {"2024-05-00T00:00:00Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T09:60:00Z", std::nullopt},
        {"2024-05-01T09:30:61Z", std::nullopt},
        {"2024-05-01T09:30Z", std::nullopt},
        {"2024-05-01T09:30:00", std::nullopt},
        {"2024-05-01T09:30:00+0200", std::nullopt},
        {"2024-05-01T09:30:00+02", std::nullopt},
        {"2024-05-01T09:30:00+24:00", std::nullopt},
        {"2024-05-01T09:30:00+02:60", std::nullopt},
        {"2024-05-01T09:30:00.Z", std::nullopt},
        {"2024-05-01T09:30:00,5Z", std::nullopt},
        {"2024-05-01T09:30:00Z ", std::nullopt},
        {" 2024-05-01T09:30:00Z", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"2024-5-1T09:30:00Z", std::nullopt},
        {"2024-05-01X09:30:00Z", std::nullopt},
        {"2024-05-01TT09:30:00Z", std::nullopt},
        {"+2024-05-01T09:30:00Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(support::parse_rfc3339_unix_seconds(c.text), c.seconds) << c.text;
}

TEST(TrayParseRunningTimer, StartedAtDecidesWhetherATimerRuns) {
    // None of these has a usable start: the body is no object, or the start is absent, null, a
    // number, or text without an offset. The number is refused although it is the right Unix time.
    const json no_timer[] = {
        json(nullptr),
        json::array({1, 2}),
        json("2024-05-01T09:30:00Z"),
        json::object(),
        json{{"timer_started_at", nullptr}, {"hours", 1}},
        json{{"timer_started_at", 1714555800}},
        json{{"timer_started_at", "not a date"}},
        json{{"timer_started_at", "2024-05-01T09:30:00"}},
        json{{"hours", 1}, {"project_name", "Acme"}},
    };
    for (const auto& body : no_timer) EXPECT_FALSE(parse_running_timer(body)) << body.dump();

    // The offset and fraction are resolved in the seconds (11:30 at +02:00 is 09:30Z), while the
    // text is kept exactly as received. 1.5 hours give 5400.
    const auto timer = parse_running_timer(
        json{{"timer_started_at", "2024-05-01T11:30:00.123+02:00"}, {"hours", 1.5}, {"project_name", "Acme"}});
    ASSERT_TRUE(timer);
    EXPECT_EQ(*timer, (RunningTimer{"Acme", may_first_0930, 5400, "2024-05-01T11:30:00.123+02:00"}));
}

TEST(TrayParseRunningTimer, HoursTable) {
    struct Case {
        const char* name;
        json hours;
        std::int64_t base_seconds;
    };
    // Hours are multiplied by 3600 and cut to whole seconds. Text must be a number from its first
    // character to its last, so " 2" and "2h" give 0. Negative values and NaN also give 0, and
    // results beyond the range stop at int64_max. These limits have to be applied before the
    // conversion, since casting NaN or an out-of-range double to an integer is undefined in C++.
    const Case cases[] = {
        {"float", 1.5, 5400},
        {"signed", -3, 0},
        {"unsigned", 2u, 7200},
        {"zero", 0, 0},
        {"string", "2", 7200},
        {"string with fraction", "0.25", 900},
        {"string with exponent", "1.5e0", 5400},
        {"string with plus sign", "+2", 7200},
        {"negative string", "-3", 0},
        {"string with spaces", " 2", 0},
        {"string with text after", "2h", 0},
        {"empty string", "", 0},
        {"truncates toward zero", 0.0003, 1},  // 1.08 seconds
        {"below one second", 0.0002, 0},       // 0.72 seconds
        {"NaN", std::nan(""), 0},
        {"NaN as text", "nan", 0},
        {"huge", 1e300, int64_max},
        {"infinite text", "inf", int64_max},
        {"largest unsigned", std::numeric_limits<std::uint64_t>::max(), int64_max},
        {"hugely negative", -1e300, 0},
        {"null", nullptr, 0},
        {"boolean", true, 0},
        {"array", json::array({1}), 0},
        {"object", json::object({{"h", 1}}), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base_seconds_from_hours(c.hours), c.base_seconds) << c.name;
        // The same value again inside a body: unusable hours must not cancel the timer. The json
        // value is handed over directly, because dumping it to text would turn NaN into null.
        const auto timer = parse_running_timer(json{{"timer_started_at", "2024-05-01T09:30:00Z"}, {"hours", c.hours}});
        ASSERT_TRUE(timer) << c.name;
        EXPECT_EQ(timer->base_seconds, c.base_seconds) << c.name;
    }
    const auto missing = parse_running_timer(json{{"timer_started_at", "2024-05-01T09:30:00Z"}});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->base_seconds, 0);
}

TEST(TrayParseRunningTimer, ProjectName) {
    // Dereferences the result unchecked, which holds because the start time here is valid whatever
    // the name is.
    const auto with = [](json name) {
        return parse_running_timer(
                   json{{"timer_started_at", "2024-05-01T09:30:00Z"}, {"project_name", std::move(name)}})
            ->project_name;
    };
    EXPECT_EQ(with("Acme"), "Acme");
    // An empty name is still a name and stays distinct from a missing one; values that are not
    // strings count as missing.
    EXPECT_EQ(with(""), "");
    EXPECT_EQ(with(nullptr), std::nullopt);
    EXPECT_EQ(with(42), std::nullopt);
    EXPECT_EQ(with(json::object()), std::nullopt);
    EXPECT_EQ(parse_running_timer(json{{"timer_started_at", "2024-05-01T09:30:00Z"}})->project_name, std::nullopt);
}

}  // namespace
}  // namespace kestrune::tray
