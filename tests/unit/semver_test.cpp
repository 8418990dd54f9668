/*
 * Checks parsing and ordering of semantic versions. The order helper parses two texts and passes
 * both results to compare_semver, whose sign gives the order: negative when the first text comes
 * earlier, zero when they are equal. The ordering tests go through that helper, while the refusal
 * and field tests call parse_semver directly and look at its error or its parts.
 */
#include <gtest/gtest.h>

#include "support/semver.hpp"

namespace {

using kestrune::support::compare_semver;
using kestrune::support::parse_semver;

int order(const std::string& a, const std::string& b) {
    const auto x = parse_semver(a);
    const auto y = parse_semver(b);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(x.has_value()) << a;
    EXPECT_TRUE(y.has_value()) << b;
    return compare_semver(*x, *y);
}

// Each row is strictly before the next.
TEST(SemVer, PrecedenceChain) {
    // Build parts count in this order too: 1.0.0 comes before 1.0.0+0, and +1, +01 and +2 are
    // three separate steps. Numeric parts compare by value, so beta.2 precedes beta.11.
    const std::vector<std::string> chain = {
        "0.0.9",
        "0.1.0",
        "0.4.32",
        "0.4.33",
        "1.0.0-0",
        "1.0.0-1",
        "1.0.0-2",
        "1.0.0-10",
        "1.0.0-a",
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0",
        "1.0.0+0",
        "1.0.0+1",
        "1.0.0+01",
        "1.0.0+2",
        "1.0.0+10",
        "1.0.0+a",
        "1.0.0+a.1",
        "1.0.0+b",
        "1.0.1",
        "1.2.0",
        "1.10.0",
        "2.0.0",
        "10.0.0",
        "18446744073709551615.0.0",
    };
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        EXPECT_LT(order(chain[i], chain[i + 1]), 0) << chain[i] << " < " << chain[i + 1];
        EXPECT_GT(order(chain[i + 1], chain[i]), 0) << chain[i + 1] << " > " << chain[i];
    }
}

TEST(SemVer, EqualVersions) {
    EXPECT_EQ(order("1.2.3", "1.2.3"), 0);
    EXPECT_EQ(order("1.2.3-rc.1+b.7", "1.2.3-rc.1+b.7"), 0);
}

// 18446744073709551616 is one more than the largest 64-bit value, which the chain above accepts as
// a major number. A leading zero is refused in the pre-release -01 but accepted in the build part
// +01.
TEST(SemVer, InvalidTexts) {
    for (const char* text : {"",          "1",       "1.2",      "1.2.3.4",    "v1.2.3",
                             " 1.2.3",    "1.2.3 ",  "01.2.3",   "1.02.3",     "1.2.03",
                             "1.2.3-",    "1.2.3+",  "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b",
                             "1.2.3+a$",  "-1.2.3",  "1.-2.3",   "a.b.c",      "18446744073709551616.0.0",
                             "1.2.3-rc+", "1.2.3++a"}) {
        const auto parsed = parse_semver(text);
        EXPECT_FALSE(parsed.has_value()) << '"' << text << '"';
        if (!parsed) {
            EXPECT_TRUE(parsed.error().starts_with("invalid semantic version")) << parsed.error();
        }
    }
}

TEST(SemVer, ReadsParts) {
    const auto v = parse_semver("3.14.159-rc.2+sha.abc-1");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->major, 3u);
    EXPECT_EQ(v->minor, 14u);
    EXPECT_EQ(v->patch, 159u);
    EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "2"}));
    EXPECT_EQ(v->build, (std::vector<std::string>{"sha", "abc-1"}));
}

}  // namespace
