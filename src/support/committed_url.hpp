// The URL of the document a webview actually shows, kept from the view's load
// notifications.
//
// A webview reports the target of a load that the program itself starts as
// its URL from the moment the load is asked for, while the old document,
// whatever page it is, keeps running its scripts until the new one commits.
// Trust must follow the document that runs, so the URL is replaced only when
// a new document commits, left alone while a load is provisional, and taken
// from the view's URL changes only while nothing is loading (same-document
// navigations: fragment changes, history.pushState).
//
// A plain value: the backend keeps one per webview behind its own mutex.
#pragma once

#include <string>
#include <string_view>

namespace kestrune::support {

// The URL of the document that has just committed, from the view's URL and
// the committed document's own (its main resource's; empty when the view has
// none). The view's URL may already name the target of a load asked for
// since: where the two name different documents, the document's own holds.
// Where they name the same one, the view's URL holds (it keeps a fragment).
inline std::string committed_document_url(std::string_view view_url, std::string_view document_url) {
    const auto before_fragment = [](std::string_view url) { return url.substr(0, url.find('#')); };
    if (document_url.empty() || before_fragment(view_url) == before_fragment(document_url))
        return std::string(view_url);
    return std::string(document_url);
}

// The scheme and authority of a URL ("http://localhost:3000"), or its scheme
// alone where it has no authority ("about").
inline std::string_view url_origin_part(std::string_view url) {
    const auto authority = url.find("://");
    if (authority == std::string_view::npos) return url.substr(0, url.find(':'));
    return url.substr(0, url.find_first_of("/?#", authority + 3));
}

struct CommittedUrl {
    std::string url;           // empty until the first document commits
    bool provisional = false;  // a load is pending: the view's URL may name a document that does not exist yet
    // The latest load failed: the view's URL names the page that could not
    // load, while the document shown is still the one before it.
    bool failed = false;

    // The program asks the view for a load (before the view's URL changes).
    void load_requested() {
        provisional = true;
        failed = false;
    }
    // The view started a provisional load (of any origin).
    void load_started() {
        provisional = true;
        failed = false;
    }
    // The pending load failed (before or after its document committed).
    void load_failed() { failed = true; }
    // A new document exists at `view_url`.
    void load_committed(const std::string& view_url) {
        url = view_url;
        provisional = false;
        failed = false;
    }
    // Nothing is loading any more (finished, failed or cancelled): the view's
    // URL is the shown document's again, unless it names another origin: a
    // load replaced by one the program has just asked for ends before that
    // one starts, and the view names the new target meanwhile. (Within a
    // document the URL never changes origin.)
    void load_ended(const std::string& view_url) {
        provisional = false;
        if (!failed && within_document(view_url)) url = view_url;
    }
    // The view's URL changed; `view_loading` is whether the view is loading.
    void uri_changed(const std::string& view_url, bool view_loading) {
        if (!provisional && !failed && !view_loading && within_document(view_url)) url = view_url;
    }
    // Whether the view's URL may name the shown document: the same origin
    // (or no document yet).
    bool within_document(const std::string& view_url) const {
        return !view_url.empty() && (url.empty() || url_origin_part(view_url) == url_origin_part(url));
    }
};

}  // namespace kestrune::support
