// The webviews' committed URLs as the backends keep them for other threads:
// the answers for a window with no record or no page, the loading state, and
// the count that wakes a watcher only when a URL changed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/committed_urls.hpp"

namespace kestrune::support {
namespace {

using std::chrono::milliseconds;

TEST(CommittedUrls, AnswersFromTheRecordOfEachWindow) {
    CommittedUrls urls;
    ASSERT_FALSE(urls.url("main"));
    EXPECT_EQ(urls.url("main").error(), "no window labelled \"main\"");
    ASSERT_FALSE(urls.loading("main"));

    urls.change("main", [](CommittedUrl&) {});
    ASSERT_FALSE(urls.url("main"));
    EXPECT_EQ(urls.url("main").error(), "the webview has no page yet");
    EXPECT_EQ(urls.loading("main"), false);

    urls.change("main", [](CommittedUrl& c) { c.load_requested(); });
    EXPECT_EQ(urls.loading("main"), true);
    urls.change("main", [](CommittedUrl& c) { c.load_committed("http://localhost:3000/"); });
    EXPECT_EQ(urls.url("main"), "http://localhost:3000/");
    EXPECT_FALSE(urls.url("popover"));

    urls.forget("main");
    EXPECT_FALSE(urls.url("main"));
}

TEST(CommittedUrls, TheCountMovesOnlyWhenAUrlChangesOrAWindowGoes) {
    CommittedUrls urls;
    const auto start = urls.wait_change(1, milliseconds(0));  // the count as it is
    urls.change("main", [](CommittedUrl& c) { c.load_requested(); });
    EXPECT_EQ(urls.wait_change(start, milliseconds(0)), start);  // loading alone is no change

    urls.change("main", [](CommittedUrl& c) { c.load_committed("http://localhost:3000/"); });
    const auto after_commit = urls.wait_change(start, milliseconds(0));
    EXPECT_NE(after_commit, start);

    urls.forget("main");
    EXPECT_NE(urls.wait_change(after_commit, milliseconds(0)), after_commit);
}

TEST(CommittedUrls, AWaitingWatcherWakesAtTheChange) {
    CommittedUrls urls;
    const auto seen = urls.wait_change(1, milliseconds(0));
    std::thread loader(
        [&urls] { urls.change("main", [](CommittedUrl& c) { c.load_committed("http://localhost:3000/"); }); });
    // No limit: only the change can end the wait.
    EXPECT_NE(urls.wait_change(seen, std::nullopt), seen);
    loader.join();
    EXPECT_EQ(urls.url("main"), "http://localhost:3000/");
}

}  // namespace
}  // namespace kestrune::support
