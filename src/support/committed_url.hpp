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

namespace kestrune::support {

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
    // URL is the shown document's again.
    void load_ended(const std::string& view_url) {
        provisional = false;
        if (!failed && !view_url.empty()) url = view_url;
    }
    // The view's URL changed; `view_loading` is whether the view is loading.
    void uri_changed(const std::string& view_url, bool view_loading) {
        if (!provisional && !failed && !view_loading && !view_url.empty()) url = view_url;
    }
};

}  // namespace kestrune::support
