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
        SequenceCase{"an empty URL is never taken", {ended(""), uri("", false)}, untrusted},
        // The program asks for a load while another is on its way: the first
        // ends (replaced) before the second starts, and the view names the
        // second's target meanwhile.
        SequenceCase{"a replaced load ends before the next starts",
                     {requested(), started(), requested(), ended(settings), uri(settings, false)},
                     untrusted},
        SequenceCase{"history.pushState while the page still loads",
                     {started(), committed(settings), uri("http://localhost:3000/timer", true),
                      ended("http://localhost:3000/timer")},
                     "http://localhost:3000/timer"}));

struct DocumentCase {
    const char* name;
    const char* view;      // the view's URL when the document commits
    const char* document;  // the committed document's own URL ("" when the view has none)
    const char* url;       // the URL taken as committed
    friend void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }
};

class CommittedDocument : public testing::TestWithParam<DocumentCase> {};

TEST_P(CommittedDocument, IsTheDocumentsOwnUnlessTheViewNamesTheSame) {
    EXPECT_EQ(support::committed_document_url(GetParam().view, GetParam().document), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CommittedDocument,
    testing::Values(DocumentCase{"the same document", settings, settings, settings},
                    // The offline page commits just after the program asked for the
                    // service's page again: the view already names that page.
                    DocumentCase{"a load asked for since", "http://localhost:3000/index.html",
                                 "kestrune-offline://main/", "kestrune-offline://main/"},
                    DocumentCase{"the view's fragment is kept", "http://localhost:3000/popover#__cmd__:show",
                                 "http://localhost:3000/popover", "http://localhost:3000/popover#__cmd__:show"},
                    DocumentCase{"fragments of different documents", "http://localhost:3000/index.html#a",
                                 "http://localhost:3000/settings#a", "http://localhost:3000/settings#a"},
                    DocumentCase{"no document of its own", settings, "", settings},
                    DocumentCase{"a query names another document", "http://localhost:3000/index.html?x=1",
                                 "http://localhost:3000/index.html", "http://localhost:3000/index.html"}));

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
