// How a window's navigation ended, from WebView2's NavigationCompleted
// (success, its web error status and the main document's HTTP status), in
// the same terms as every shell reports it to the core.
#pragma once

#include <WebView2.h>

#include <string>

#include "platform/page_loads.hpp"

namespace kestrune::windows {

struct NavigationEnd {
    std::string url;  // the document that loaded or was tried
    bool success = false;
    COREWEBVIEW2_WEB_ERROR_STATUS error_status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    int http_status = 0;  // 0 when unknown
};

// A failure of the main document (no answer, a certificate that is not
// accepted, a proxy's 502/503/504) or a load that worked; the program's own
// offline page and cancelled loads are told apart.
platform::PageLoadOutcome page_load_outcome(const NavigationEnd& end);

}  // namespace kestrune::windows
