// How a window's page load ended, as the shell reports it once the load is
// over (finished, failed or cancelled), and the offline page's origin.
#pragma once

#include <string>

namespace kestrune::platform {

// The scheme the shell serves the program's own offline page from:
// "<scheme>://<window label>/". Its pages are never the service's.
inline constexpr const char* offline_page_scheme = "kestrune-offline";

enum class PageLoadResult {
    Loaded,        // a document of the page's own (status: its HTTP status, 0 when not HTTP)
    OfflinePage,   // the program's offline page
    Cancelled,     // stopped or replaced by another navigation: not a failure
    NetworkError,  // no answer: no network, refused, reset, name not found, time-out
    TlsError,      // the certificate was not accepted
    HttpError,     // the main document answered with a status that means "not there now"
};

struct PageLoadOutcome {
    PageLoadResult result = PageLoadResult::Loaded;
    std::string url;    // the page that was loaded or tried
    std::string error;  // what went wrong, in words (failures only); the log's text
    int status = 0;     // HTTP status of the main document, when known
    // The error in the user's words where the shell can tell them (a refused
    // connection, a name not found...): the offline page shows these instead.
    std::string words;
};

}  // namespace kestrune::platform
