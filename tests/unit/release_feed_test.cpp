/*
 * Follows an update check from the endpoint to the decision. A FeedTarget describing the running
 * program fills in the endpoint's placeholders and gives the platform keys, the keys pick an entry
 * from the release JSON, and the answer's status and version decide whether there is an update.
 * Status and body are passed in as plain values, so no server is needed.
 */
#include <gtest/gtest.h>

#include "expected_text.hpp"
#include "update/release_feed.hpp"

namespace {

using namespace kestrune::update;
using kestrune::platform::CheckResult;

// The common starting target. Tests change only what they are about, by passing another version or
// resetting kind.
FeedTarget portable(std::string version = "1.9.0") {
    return FeedTarget{.os = "linux", .arch = "x86_64", .kind = "portable", .current_version = std::move(version)};
}

// Placeholders may be written with plain braces or percent-encoded, where %7B and %7D stand for
// the braces and the hex digits may be in either case. A placeholder used twice is replaced both
// times, as {{target}} is here in the path and in the query.
TEST(ReleaseFeed, PlaceholdersInBothForms) {
    const auto url = expand_endpoint(
        "https://releases.example/{{target}}/%7B%7Barch%7D%7D/%7b%7bbundle_type%7d%7d/"
        "latest.json?v={{current_version}}&t={{target}}",
        portable("0.4.32"));
    ASSERT_TRUE(url.has_value()) << url.error();
    EXPECT_EQ(*url, "https://releases.example/linux/x86_64/portable/latest.json?v=0.4.32&t=linux");
}

TEST(ReleaseFeed, UnknownKindInTheUrl) {
    auto target = portable();
    target.kind.reset();
    // The URL gets the word "unknown", whereas platform_keys leaves the kind's key out altogether.
    // The "" fallback turns a refused endpoint into a plain mismatch.
    EXPECT_EQ(expand_endpoint("https://h/{{bundle_type}}", target).value_or(""), "https://h/unknown");
}

TEST(ReleaseFeed, RefusedEndpoints) {
    EXPECT_EQ(kestrune::test::error_text(expand_endpoint("", portable())), no_endpoints);
    // Only https with both slashes passes. "{{target}}://x/" shows that a placeholder can't supply
    // the scheme, and the check after the loop shows that the scheme's case doesn't matter.
    for (const char* endpoint : {"http://releases.example/{{target}}/latest.json", "ftp://x/",
                                 "releases.example/latest.json", "{{target}}://x/", "https:/x"})
        EXPECT_EQ(kestrune::test::error_text(expand_endpoint(endpoint, portable())), endpoint_not_secure) << endpoint;
    EXPECT_TRUE(expand_endpoint("HTTPS://releases.example/x", portable()).has_value());
}

// The order matters because parse_release_json takes the first key it finds: a build for the exact
// kind has to be tried before the general one for the architecture.
TEST(ReleaseFeed, PlatformKeysKindFirst) {
    EXPECT_EQ(platform_keys(portable()), (std::vector<std::string>{"linux-x86_64-portable", "linux-x86_64"}));
    auto unknown = portable();
    unknown.kind.reset();
    EXPECT_EQ(platform_keys(unknown), (std::vector<std::string>{"linux-x86_64"}));
}

struct JsonCase {
    const char* name;
    const char* body;
    const char* error;  // nullptr: parses; otherwise the error's beginning
};

// Once a "platforms" object is present, it alone decides. The "no matching key" row has a complete
// url and signature at the top level and still fails, with the keys it tried listed in the
// message. When both url and signature are missing, the url is reported.
TEST(ReleaseFeed, ReleaseJsonTable) {
    const std::vector<std::string> keys = {"linux-x86_64-portable", "linux-x86_64"};
    // The checks after the loop pick rows 1, 3 and 4 by index, so a new row belongs at the end, or
    // those indexes have to move with it.
    const JsonCase cases[] = {
        {"flat", R"({"version":"2.0.0","url":"https://h/p.tgz","signature":"c2ln"})", nullptr},
        {"all fields",
         R"({"version":"2.0.0","notes":"n","pub_date":"2024-05-01T09:30:00Z","url":"https://h/p","signature":"s"})",
         nullptr},
        {"null notes and date", R"({"version":"2.0.0","notes":null,"pub_date":null,"url":"u","signature":"s"})",
         nullptr},
        {"kind key",
         R"({"version":"2.0.0","platforms":{"linux-x86_64-portable":{"url":"k","signature":"s"},"linux-x86_64":{"url":"a","signature":"s"}}})",
         nullptr},
        {"arch key only",
         R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"a","signature":"s"},"windows-x86_64":{"url":"w","signature":"s"}}})",
         nullptr},
        {"not json", "<html>", "failed to deserialize update response: "},
        {"empty", "", "failed to deserialize update response: "},
        {"array", "[]", "failed to deserialize update response: "},
        {"no version", R"({"url":"u","signature":"s"})",
         "failed to deserialize update response: missing field `version`"},
        {"numeric version", R"({"version":2,"url":"u","signature":"s"})", "failed to deserialize update response: "},
        {"bad version", R"({"version":"v2","url":"u","signature":"s"})",
         "failed to deserialize update response: invalid semantic version"},
        {"bad date", R"({"version":"2.0.0","pub_date":"yesterday","url":"u","signature":"s"})",
         "invalid value for `pub_date`: "},
        {"no url", R"({"version":"2.0.0","signature":"s"})", "the `url` field was not set on the updater response"},
        {"neither", R"({"version":"2.0.0"})", "the `url` field was not set on the updater response"},
        {"no signature", R"({"version":"2.0.0","url":"u"})",
         "the `signature` field was not set on the updater response"},
        {"no matching key",
         R"({"version":"2.0.0","url":"u","signature":"s","platforms":{"windows-x86_64":{"url":"w","signature":"s"}}})",
         "None of the fallback platforms `[\"linux-x86_64-portable\", \"linux-x86_64\"]` were found in the response "
         "`platforms` object"},
        {"entry without signature", R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"a"}}})",
         "failed to deserialize update response: missing field `signature`"},
        {"platforms not object", R"({"version":"2.0.0","platforms":[]})", "failed to deserialize update response: "},
    };
    for (const auto& c : cases) {
        const auto release = parse_release_json(c.body, keys);
        if (c.error == nullptr) {
            EXPECT_TRUE(release.has_value()) << c.name << ": " << kestrune::test::error_text(release);
        } else {
            ASSERT_FALSE(release.has_value()) << c.name;
            EXPECT_TRUE(release.error().starts_with(c.error)) << c.name << ": " << release.error();
        }
    }
    // The kind's key wins over the architecture's; fields are read.
    const auto chosen = parse_release_json(cases[3].body, keys);
    EXPECT_EQ(chosen->url, "k");
    const auto fallback = parse_release_json(cases[4].body, keys);
    EXPECT_EQ(fallback->url, "a");
    const auto full = parse_release_json(cases[1].body, keys);
    EXPECT_EQ(full->notes, "n");
    // 2024-05-01T09:30:00Z in seconds since 1970: 1714521600 for midnight plus 34200 for nine and
    // a half hours.
    EXPECT_EQ(full->pub_date, 1714555800);
}

// The result has two layers: an error when the check itself failed, otherwise an optional that is
// empty when there is nothing newer.
TEST(ReleaseFeed, FeedAnswers) {
    const std::string newer = R"({"version":"2.0.0","url":"https://h/p","signature":"sig"})";
    const auto found = interpret_feed_answer(200, newer, portable("1.9.0"));
    ASSERT_TRUE(found.has_value());
    ASSERT_TRUE(found->has_value());
    // The descriptor holds the offered version first and then the running one, so swapping the two
    // would fail here.
    EXPECT_EQ(**found, (kestrune::platform::UpdateDescriptor{"2.0.0", "1.9.0", "https://h/p", "sig"}));

    EXPECT_EQ(interpret_feed_answer(204, "", portable()).value_or(CheckResult{}), CheckResult{});
    // Needed beside the line above, where value_or would turn a failure into the same empty
    // result. A 204 has to succeed without its body being parsed, since an empty body is a JSON
    // error.
    EXPECT_TRUE(interpret_feed_answer(204, "", portable()).has_value());
    // Equal and older versions are no update: never a downgrade.
    for (const char* running : {"2.0.0", "2.0.1", "3.0.0-rc.1"}) {
        const auto same = interpret_feed_answer(200, newer, portable(running));
        ASSERT_TRUE(same.has_value()) << running;
        EXPECT_FALSE(same->has_value()) << running;
    }
    // A pre-release of the same version is older than the release.
    EXPECT_TRUE(interpret_feed_answer(200, newer, portable("2.0.0-rc.1"))->has_value());
    // The body is a valid newer release each time, so it is the status alone that causes the
    // failure. 199 and 301 lie outside the 2xx range, while 201 below is accepted.
    for (const int status : {500, 404, 301, 199}) {
        const auto failed = interpret_feed_answer(status, newer, portable());
        ASSERT_FALSE(failed.has_value()) << status;
        EXPECT_TRUE(failed.error().starts_with(no_valid_release_json)) << failed.error();
    }
    EXPECT_TRUE(interpret_feed_answer(201, newer, portable())->has_value());
}

}  // namespace
