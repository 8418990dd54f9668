#include "windows/load_outcome.hpp"

#include <string_view>

#include "bridge/page_retry.hpp"
#include "net/reason_phrase.hpp"

namespace kestrune::windows {

namespace {

using platform::PageLoadResult;

bool is_offline_page(std::string_view url) {
    const std::string_view scheme = platform::offline_page_scheme;
    return url.starts_with(scheme) && url.substr(scheme.size()).starts_with("://");
}

struct Failure {
    PageLoadResult result;
    const char* words;
};

Failure failure_of(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
        case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED: return {PageLoadResult::Cancelled, ""};
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
            return {PageLoadResult::TlsError, "The site's certificate is not accepted: it is for another site"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
            return {PageLoadResult::TlsError, "The site's certificate is not accepted: it has expired"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
            return {PageLoadResult::TlsError, "The site's certificate is not accepted: it was revoked"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
            return {PageLoadResult::TlsError, "The site's certificate is not accepted: it is not valid"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
            return {PageLoadResult::TlsError,
                    "The site's certificate is not accepted: the client certificate has errors"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
            return {PageLoadResult::NetworkError, "The server cannot be reached"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT: return {PageLoadResult::NetworkError, "The connection timed out"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
            return {PageLoadResult::NetworkError, "The server's answer is not valid HTTP"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
            return {PageLoadResult::NetworkError, "The connection was aborted"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
            return {PageLoadResult::NetworkError, "The connection was reset"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
            return {PageLoadResult::NetworkError, "The network connection was lost"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
            return {PageLoadResult::NetworkError, "The connection to the server was refused"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
            return {PageLoadResult::NetworkError, "The server's name cannot be resolved"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED: return {PageLoadResult::NetworkError, "A redirect failed"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED:
            return {PageLoadResult::NetworkError, "The server asks for a sign-in the page cannot give"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED:
            return {PageLoadResult::NetworkError, "The proxy asks for a sign-in"};
        case COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR:
        case COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN: break;
    }
    return {PageLoadResult::NetworkError, "The page could not load (an unexpected error)"};
}

}  // namespace

platform::PageLoadOutcome page_load_outcome(const NavigationEnd& end) {
    platform::PageLoadOutcome outcome;
    outcome.url = end.url;
    outcome.status = end.http_status;
    if (is_offline_page(end.url)) {
        outcome.result = PageLoadResult::OfflinePage;
        return outcome;
    }
    // A proxy whose service is away: its answer is no page of the service's,
    // whether the runtime showed its body or its own error page.
    if (bridge::is_gateway_failure(end.http_status)) {
        outcome.result = PageLoadResult::HttpError;
        outcome.error = "The service answered " + net::status_text(end.http_status);
        return outcome;
    }
    if (end.success) return outcome;
    const Failure failure = failure_of(end.error_status);
    outcome.result = failure.result;
    outcome.error = failure.words;
    return outcome;
}

}  // namespace kestrune::windows
