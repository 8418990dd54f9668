/*
 * Fetches one https URL and streams the body to a caller's sink instead of holding it in memory.
 * transfer_get checks the scheme, sets up a fresh curl handle and blocks while curl feeds each
 * piece to receive, which enforces the size cap and passes the bytes on. A Receiver on the stack
 * links the two and carries back the reason when the callback stops the transfer. Afterwards the
 * causes are sorted from most to least specific, and the HTTP status is returned whatever its
 * value.
 */
#include "net/transfer.hpp"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <optional>

namespace kestrune::net {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Borrows the options and the sink through plain pointers; both outlive it because transfer_get
// blocks until the transfer ends.
struct Receiver {
    const TransferOptions* options;
    const BodySink* sink;
    std::uintmax_t received = 0;
    std::optional<std::string> failure;  // why the transfer was aborted from here
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Receiver*>(user);
    const std::size_t n = size * count;
    // Tested before the sink sees the piece, so the sink never gets more than max_bytes. With a
    // cap of 1000 and 900 received, a piece of 100 passes and one of 101 is refused whole. Earlier
    // pieces have already been delivered, so after a failure the caller holds a partial body.
    if (r->received + n > r->options->max_bytes) {
        r->failure = r->options->too_large_text;
        return 0;
    }
    r->received += n;
    if (auto taken = (*r->sink)(std::string_view(data, n)); !taken) {
        r->failure = taken.error();
        // Returning a count other than n makes curl abort; the sink's own error is kept in failure
        // for transfer_get to report.
        return 0;
    }
    return n;
}

}  // namespace

bool is_https_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

support::Result<int> transfer_get(const std::string& url, const Headers& headers, const TransferOptions& options,
                                  const BodySink& sink) {
    if (!is_https_url(url)) return support::fail("the URL does not use https");
    // Initialised once per process on first use; a failure is remembered and returned to later
    // calls.
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK)
        return support::fail(std::string("libcurl did not start (") + curl_easy_strerror(started) + ")");
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) return support::fail("libcurl could not make a connection handle");
    CURL* h = handle.get();

    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    for (const auto& [name, value] : headers) {
        curl_slist* grown = curl_slist_append(header_list.get(), (name + ": ").append(value).c_str());
        if (grown == nullptr) return support::fail("out of memory");
        (void)header_list.release();
        // The append returns the existing head for a non-empty list, so ownership is released
        // before this reset, which would otherwise free the list still in use.
        header_list.reset(grown);
    }

    Receiver receiver{&options, &sink, 0, std::nullopt};
    char error_buffer[CURL_ERROR_SIZE] = {};
    bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (!options.ca_file.empty()) ok = ok && curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count())) == CURLE_OK;
    ok = ok &&
         curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count())) == CURLE_OK;
    // The stall check runs only when a period is given. With 1024 bytes and 30 seconds, a transfer
    // that stays under 1024 bytes a second for 30 seconds is ended, while a slow but steady one
    // may go on until the overall time-out.
    if (options.low_speed_time.count() > 0) {
        ok = ok && curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes) == CURLE_OK;
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed_time.count())) == CURLE_OK;
    }
    // A declared length over the cap is refused before the body arrives.
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receive) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &receiver) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    if (!options.user_agent.empty())
        ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str()) == CURLE_OK;
    if (!ok) return support::fail("the request could not be prepared");

    const CURLcode code = curl_easy_perform(h);
    // Comes first because curl knows only that the callback refused data and would report a bare
    // write error.
    if (receiver.failure) return support::fail(*receiver.failure);
    if (code == CURLE_FILESIZE_EXCEEDED) return support::fail(options.too_large_text);
    // The starting URL has already passed is_https_url, so a refused protocol is put down to a
    // redirect.
    if (code == CURLE_UNSUPPORTED_PROTOCOL)
        return support::fail("the server redirected to a URL that does not use https");
    // curl uses this one code for the overall, connect and low-speed limits alike; only the
    // message text tells a stall from the others.
    if (code == CURLE_OPERATION_TIMEDOUT && options.low_speed_time.count() > 0 && error_buffer[0] != '\0' &&
        std::string_view(error_buffer).starts_with("Operation too slow"))
        return support::fail("the download stalled (under " + std::to_string(options.low_speed_bytes) +
                             " bytes a second for " + std::to_string(options.low_speed_time.count()) + " seconds)");
    if (code != CURLE_OK)
        return support::fail(error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code));
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0)
        return support::fail("no HTTP status in the answer");
    // A 404 or 500 is a success here and its body has gone to the sink, so the caller must check
    // the status before using what was written.
    return static_cast<int>(status);
}

}  // namespace kestrune::net
