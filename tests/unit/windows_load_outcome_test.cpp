// WebView2's end of a navigation in the core's terms: the same outcomes the
// Linux shell reports for the same failures.
#include <gtest/gtest.h>

#include "windows/load_outcome.hpp"

namespace kestrune::windows {
namespace {

using platform::PageLoadResult;

TEST(WindowsLoadOutcome, NavigationEndsBecomeTheCoresOutcomes) {
    struct Case {
        const char* what;
        NavigationEnd end;
        PageLoadResult result;
        int status;
        std::string error;
    };
    const std::string url = "https://app.example/";
    const Case cases[] = {
        {"loaded", {url, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200}, PageLoadResult::Loaded, 200, ""},
        {"a 404 page is a page",
         {url, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 404},
         PageLoadResult::Loaded,
         404,
         ""},
        {"a proxy's 503 page",
         {url, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 503},
         PageLoadResult::HttpError,
         503,
         "The service answered 503 Service Unavailable"},
        {"a proxy's empty 502",
         {url, false, COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, 502},
         PageLoadResult::HttpError,
         502,
         "The service answered 502 Bad Gateway"},
        {"replaced by another navigation",
         {url, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0},
         PageLoadResult::Cancelled,
         0,
         ""},
        {"refused",
         {url, false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0},
         PageLoadResult::NetworkError,
         0,
         "The connection to the server was refused"},
        {"no name",
         {url, false, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, 0},
         PageLoadResult::NetworkError,
         0,
         "The server's name cannot be resolved"},
        {"offline",
         {url, false, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 0},
         PageLoadResult::NetworkError,
         0,
         "The network connection was lost"},
        {"timed out",
         {url, false, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, 0},
         PageLoadResult::NetworkError,
         0,
         "The connection timed out"},
        {"unknown failure",
         {url, false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 0},
         PageLoadResult::NetworkError,
         0,
         "The page could not load (an unexpected error)"},
        {"expired certificate",
         {url, false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, 0},
         PageLoadResult::TlsError,
         0,
         "The site's certificate is not accepted: it has expired"},
        {"certificate of another site",
         {url, false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, 0},
         PageLoadResult::TlsError,
         0,
         "The site's certificate is not accepted: it is for another site"},
        {"untrusted certificate",
         {url, false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, 0},
         PageLoadResult::TlsError,
         0,
         "The site's certificate is not accepted: it is not valid"},
        {"the offline page",
         {"kestrune-offline://main/", true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200},
         PageLoadResult::OfflinePage,
         200,
         ""},
        {"the offline page, its retry",
         {"kestrune-offline://popover/retry", false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0},
         PageLoadResult::OfflinePage,
         0,
         ""},
        {"another scheme that begins alike",
         {"kestrune-offlinex://main/", false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0},
         PageLoadResult::NetworkError,
         0,
         "The connection to the server was refused"},
    };
    for (const auto& c : cases) {
        const auto outcome = page_load_outcome(c.end);
        EXPECT_EQ(outcome.result, c.result) << c.what;
        EXPECT_EQ(outcome.url, c.end.url) << c.what;
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(outcome.error, c.error) << c.what;
    }
}

}  // namespace
}  // namespace kestrune::windows
