// How each load of a window's page ends: a failure of the main document
// (no answer, a certificate that is not accepted, a proxy's 502/503/504) is
// kept when it happens and, like a load that worked, reported to the core
// once the load is over. WebKit's own error page is never shown, and a
// certificate error is never bypassed.
#include <string_view>
#include <utility>

#include "bridge/offline_page.hpp"
#include "bridge/page_retry.hpp"
#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/load_problem.hpp"
#include "net/reason_phrase.hpp"

namespace kestrune::gtk {

namespace {

bool is_offline_page(std::string_view uri) {
    const std::string_view scheme = platform::offline_page_scheme;
    return uri.starts_with(scheme) && uri.substr(scheme.size()).starts_with("://");
}

// A load that stopped for a reason of the program's or the user's own
// (cancelled, replaced, a download, nothing WebKit can show) is no failure.
bool is_cancellation(const GError* error) {
    if (error == nullptr) return true;
    if (error->domain == WEBKIT_NETWORK_ERROR)
        return error->code == WEBKIT_NETWORK_ERROR_CANCELLED || error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL;
    return error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
           error->domain == WEBKIT_DOWNLOAD_ERROR;
}

std::string certificate_problem(GTlsCertificateFlags flags) {
    std::string words;
    const auto add = [&words](const char* text) {
        if (!words.empty()) words += "; ";
        words += text;
    };
    if ((flags & G_TLS_CERTIFICATE_UNKNOWN_CA) != 0) add("its authority is not trusted");
    if ((flags & G_TLS_CERTIFICATE_BAD_IDENTITY) != 0) add("it is for another site");
    if ((flags & G_TLS_CERTIFICATE_NOT_ACTIVATED) != 0) add("it is not valid yet");
    if ((flags & G_TLS_CERTIFICATE_EXPIRED) != 0) add("it has expired");
    if ((flags & G_TLS_CERTIFICATE_REVOKED) != 0) add("it was revoked");
    if ((flags & G_TLS_CERTIFICATE_INSECURE) != 0) add("its algorithm is insecure");
    if (words.empty()) add("it could not be checked");
    return "The site's certificate is not accepted: " + words;
}

// A failed load's error in the user's words, as the offline page's line
// says it ("The service refused the connection"); empty when there are none.
std::string load_failure_words(const GError* error) {
    const auto problem = load_problem(error->domain, error->code);
    if (!problem) return {};
    std::string words = net::problem_words(*problem, "the service");
    if (!words.empty() && words.front() >= 'a' && words.front() <= 'z')
        words.front() = static_cast<char>(words.front() - 'a' + 'A');
    return words;
}

std::string view_uri_of(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr ? uri : "";
}

}  // namespace

void GtkPlatform::note_load_failure(const std::shared_ptr<WindowRecord>& record, platform::PageLoadOutcome failure) {
    // The first reason holds: an ignored 503 answer ends in a policy failure.
    if (!record->load_failure) record->load_failure = std::move(failure);
    committed_.change(record->config.label, [](support::CommittedUrl& c) { c.load_failed(); });
}

void GtkPlatform::report_load_outcome(const std::shared_ptr<WindowRecord>& record) {
    WebKitWebView* view = record->webview;
    platform::PageLoadOutcome outcome;
    if (auto failure = std::exchange(record->load_failure, std::nullopt); failure) {
        outcome = std::move(*failure);
    } else {
        // The document that loaded is the committed one: the view's own URL
        // may already name the target of a load asked for since (the offline
        // page finishing just as a retry is asked for is no page that came back).
        const auto committed = committed_.url(record->config.label);
        outcome.url = committed ? *committed : view_uri_of(view);
        if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view))
            if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
                outcome.status = static_cast<int>(webkit_uri_response_get_status_code(response));
    }
    if (is_offline_page(outcome.url)) outcome.result = platform::PageLoadResult::OfflinePage;
    if (exiting_ || !hooks_.page_load_outcome) return;
    // Out of WebKit's signal: the core may start another load at once.
    const std::weak_ptr<WindowRecord> weak = record;
    gtk::post_to_main([this, weak, outcome = std::move(outcome)] {
        const auto alive = weak.lock();
        if (!alive || alive->webview == nullptr || exiting_ || !hooks_.page_load_outcome) return;
        hooks_.page_load_outcome(alive->config.label, outcome);
    });
}

void GtkPlatform::attach_load_outcome(const std::shared_ptr<WindowRecord>& record) {
    const std::weak_ptr<WindowRecord> weak = record;
    WebKitWebView* view = record->webview;

    connect<void(WebKitWebView*, WebKitLoadEvent)>(view, "load-changed",
                                                   [this, weak](WebKitWebView*, WebKitLoadEvent event) {
                                                       const auto record = weak.lock();
                                                       if (!record) return;
                                                       if (event == WEBKIT_LOAD_STARTED) record->load_failure.reset();
                                                       if (event == WEBKIT_LOAD_FINISHED) report_load_outcome(record);
                                                   });

    connect<gboolean(WebKitWebView*, WebKitLoadEvent, gchar*, GError*)>(
        view, "load-failed", [this, weak](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error) -> gboolean {
            const auto record = weak.lock();
            if (!record) return FALSE;
            platform::PageLoadOutcome failure;
            failure.url = uri != nullptr ? uri : "";
            if (is_cancellation(error)) {
                failure.result = platform::PageLoadResult::Cancelled;
            } else {
                failure.result = error->domain == G_TLS_ERROR ? platform::PageLoadResult::TlsError
                                                              : platform::PageLoadResult::NetworkError;
                failure.error = error->message != nullptr ? error->message : "unknown error";
                failure.words = load_failure_words(error);
            }
            note_load_failure(record, std::move(failure));
            return TRUE;  // no WebKit error page: the core shows the program's own
        });

    connect<gboolean(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags)>(
        view, "load-failed-with-tls-errors",
        [this, weak](WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags) -> gboolean {
            if (const auto record = weak.lock()) {
                platform::PageLoadOutcome failure;
                failure.result = platform::PageLoadResult::TlsError;
                failure.url = uri != nullptr ? uri : "";
                failure.error = certificate_problem(flags);
                note_load_failure(record, std::move(failure));
            }
            return TRUE;  // handled: the certificate is never accepted anyway
        });

    connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
        view, "decide-policy",
        [this, weak](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
            if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
            auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
            WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
            const int status = static_cast<int>(webkit_uri_response_get_status_code(response));
            if (!bridge::is_gateway_failure(status)) return FALSE;
            const auto record = weak.lock();
            if (!record) return FALSE;
            // A proxy whose service is away: its answer never becomes the page.
            platform::PageLoadOutcome failure;
            failure.result = platform::PageLoadResult::HttpError;
            const char* uri = webkit_uri_response_get_uri(response);
            failure.url = uri != nullptr ? uri : "";
            failure.status = status;
            failure.error = "The service answered " + net::status_text(status);
            note_load_failure(record, std::move(failure));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        });
}

support::Status GtkPlatform::show_offline_page(const std::string& label, const std::string& html) {
    return on_window(label, [this, &html](WindowRecord& record) -> support::Status {
        record.offline_html = html;
        record.deferred_url.clear();
        request_load(record, bridge::offline_page_url(record.config.label));
        return {};
    });
}

}  // namespace kestrune::gtk
