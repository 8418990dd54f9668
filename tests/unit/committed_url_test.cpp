/*
 * Replays sequences of webview notifications on support::CommittedUrl and checks which URL it then
 * holds for the shown document. Each Step is a closure that delivers one notification, and a
 * SequenceCase strings several together for the parameterized test. The URL moves when a document
 * commits, and on later URL changes of that document; a load that is still pending or that failed
 * before its commit leaves it alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/committed_url.hpp"

namespace kestrune {
namespace {

// The two pages are on different hosts, so a URL that was taken too early cannot be mistaken for
// the old one.
constexpr const char* untrusted = "http://127.0.0.2:3000/index.html";
constexpr const char* settings = "http://localhost:3000/settings";

// One notification of a webview, as the backend hands it over.
using Step = std::function<void(support::CommittedUrl&)>;

// The program asked for a load; a navigation by the page itself has no such step and begins with
// started().
Step requested() {
    return [](support::CommittedUrl& c) { c.load_requested(); };
}
Step started() {
    return [](support::CommittedUrl& c) { c.load_started(); };
}
// The closure copies the pointer and not the text, so `url` must outlive the Step. The string
// literals and constants used here do.
Step committed(const char* url) {
    return [url](support::CommittedUrl& c) { c.load_committed(url); };
}
// The URL is the one the view names at the end, which after a failure can be the page that never
// loaded.
Step ended(const char* url) {
    return [url](support::CommittedUrl& c) { c.load_ended(url); };
}
Step failed() {
    return [](support::CommittedUrl& c) { c.load_failed(); };
}
// `loading` is the view's own flag. False alone does not make the URL count: after requested() or
// started() the change is ignored until the load commits or ends.
Step uri(const char* url, bool loading) {
    return [url, loading](support::CommittedUrl& c) { c.uri_changed(url, loading); };
}

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    const char* url;  // the committed URL afterwards
    friend void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }
};

class Committed : public testing::TestWithParam<SequenceCase> {};

// Every sequence starts on the untrusted copy, committed and finished.
TEST_P(Committed, FollowsTheShownDocument) {
    // The commit and end below leave no load pending, so the row's steps alone decide the outcome.
    support::CommittedUrl c;
    c.load_committed(untrusted);
    c.load_ended(untrusted);
    for (const auto& step : GetParam().steps) step(c);
    EXPECT_EQ(c.url, GetParam().url);
}

// Traced for "failed, then the next load commits": started, failed and ended(settings) leave the
// untrusted URL in place, since no document committed. The second load then commits and moves the
// URL to the offline page, so the earlier failure must not stick to the next load.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Committed,
    testing::Values(
        // The program loads the service's page: the view reports its URL at once.
        SequenceCase{"program load, provisional", {requested(), uri(settings, true), started()}, untrusted},
        SequenceCase{"program load, view not yet loading", {requested(), uri(settings, false)}, untrusted},
        SequenceCase{"program load, redirected",
                     {requested(), uri(settings, true), started(), uri("http://localhost:3000/x", true)},
                     untrusted},
        SequenceCase{
            "program load, committed", {requested(), uri(settings, true), started(), committed(settings)}, settings},
        SequenceCase{"program load, failed",
                     {requested(), uri(settings, true), started(), ended(untrusted), uri(untrusted, false)},
                     untrusted},
        // A load that failed before its document committed: the view keeps
        // naming the page it could not load, the old document stays.
        SequenceCase{"program load, failed, the view still names its target",
                     {requested(), uri(settings, true), started(), failed(), ended(settings), uri(settings, false)},
                     untrusted},
        SequenceCase{"failed, then the next load commits",
                     {started(), failed(), ended(settings), requested(), started(),
                      committed("kestrune-offline://main/"), ended("kestrune-offline://main/")},
                     "kestrune-offline://main/"},
        SequenceCase{"failed after its document committed",
                     {started(), committed(settings), failed(), ended(settings)},
                     settings},
        // A load the view reports as pending before any notification of ours.
        SequenceCase{"pending in the view only", {uri(settings, true)}, untrusted},
        // The page navigates itself.
        SequenceCase{"page navigation, provisional", {started()}, untrusted},
        SequenceCase{"page navigation, committed",
                     {started(), committed("http://127.0.0.2:3000/login")},
                     "http://127.0.0.2:3000/login"},
        // Same-document navigations while nothing loads.
        SequenceCase{"fragment command",
                     {uri("http://127.0.0.2:3000/index.html#__cmd__:hide", false)},
                     "http://127.0.0.2:3000/index.html#__cmd__:hide"},
        SequenceCase{"fragment during a provisional load",
                     {started(), uri("http://127.0.0.2:3000/index.html#x", false)},
                     untrusted},
        SequenceCase{"fragment after the load ended",
                     {started(), ended(untrusted), uri("http://127.0.0.2:3000/index.html#x", false)},
                     "http://127.0.0.2:3000/index.html#x"},
        SequenceCase{"fragment before the load finished",
                     {started(), committed(settings), uri("http://localhost:3000/settings#y", true),
                      ended("http://localhost:3000/settings#y")},
                     "http://localhost:3000/settings#y"},
        SequenceCase{"an empty URL is never taken", {ended(""), uri("", false)}, untrusted}));

// With no document yet there is no old URL to keep, so the URL stays empty while the first load is
// pending. The commit sets the URL and clears `provisional` together.
TEST(Committed, NothingBeforeTheFirstCommit) {
    support::CommittedUrl c;
    c.load_requested();
    c.uri_changed(settings, true);
    c.load_started();
    EXPECT_EQ(c.url, "");
    EXPECT_TRUE(c.provisional);
    c.load_committed(settings);
    EXPECT_EQ(c.url, settings);
    EXPECT_FALSE(c.provisional);
}

}  // namespace
}  // namespace kestrune
