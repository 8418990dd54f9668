// The HTTP client on libcurl.
#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "net/loopback_socket.hpp"

namespace kestrune::net {

namespace {

// Hosts that are never reached through a proxy: curl's own check, beside ours.
constexpr const char* loopback_hosts = "localhost,127.0.0.1,::1";

std::atomic<bool> http_started{false};

bool is_loopback_host(std::string host) {
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    return is_loopback_address(host);
}

// The host of a URL as curl reads it; empty when it has none.
std::string url_host(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return {};
    std::string host;
    char* text = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &text, 0) == CURLUE_OK && text != nullptr) {
        host = text;
    }
    curl_free(text);
    curl_url_cleanup(parsed);
    return host;
}

// The proxy for one request: "" for direct.
support::Result<std::string> proxy_for_request(const ClientOptions& options, const std::string& url) {
    const std::string host = url_host(url);
    if (host.empty() || is_loopback_host(host) || !options.proxy_for) return std::string();
    auto proxy = options.proxy_for(url);
    if (!proxy) return support::fail("no proxy for the request (" + proxy.error() + ")");
    return proxy;
}

// A header line must stay one line: names are HTTP tokens, values have no control characters.
bool sendable_header(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (const unsigned char c : name)
        if (c <= 0x20 || c >= 0x7f || c == ':') return false;
    for (const unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// The body as it arrives, after decompression, up to the limit.
struct BodySink {
    std::string text;
    std::size_t limit = 0;
    bool over = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t length = size * count;
    if (length > sink->limit - sink->text.size()) {
        sink->over = true;
        return 0;  // curl ends the transfer with a write error
    }
    sink->text.append(data, length);
    return length;
}

class CurlClient final : public HttpClient {
public:
    CurlClient(CURL* handle, ClientOptions options) : handle_(handle), options_(std::move(options)) {}

    support::Result<Response> get(const std::string& url, const Headers& headers) override {
        return perform(url, headers, std::nullopt);
    }

    support::Result<Response> post_json(const std::string& url, const Headers& headers,
                                        const nlohmann::json& body) override {
        Headers with_type = headers;
        with_type.emplace_back("Content-Type", "application/json");
        return perform(url, with_type, body.dump());
    }

private:
    support::Result<Response> perform(const std::string& url, const Headers& headers,
                                      const std::optional<std::string>& body) {
        CURL* h = handle_.get();
        // Reset keeps the connection cache, so a client that polls reuses its connection.
        curl_easy_reset(h);

        Slist header_list;
        for (const auto& [name, value] : headers) {
            if (!sendable_header(name, value)) return support::fail("the header " + name + " cannot be sent");
            std::string line = name;
            line += value.empty() ? ";" : ": ";
            line += value;
            curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
            if (grown == nullptr) return support::fail("out of memory");
            (void)header_list.release();
            header_list.reset(grown);
        }

        const auto proxy = proxy_for_request(options_, url);
        if (!proxy) return support::fail(proxy.error());

        BodySink received{.text = {}, .limit = options_.body_limit, .over = false};
        char error_buffer[CURL_ERROR_SIZE] = {};

        bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count())) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options_.follow_redirects ? 1L : 0L) == CURLE_OK;
        if (options_.follow_redirects) {
            ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
            ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
        }
        ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
        // An empty proxy is direct, whatever the environment says: the platform decides.
        ok = ok && curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_NOPROXY, loopback_hosts) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &received) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
        if (!options_.user_agent.empty())
            ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str()) == CURLE_OK;
        if (body) {
            ok = ok &&
                 curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size())) == CURLE_OK;
            ok = ok && curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body->c_str()) == CURLE_OK;
        } else {
            ok = ok && curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
        }
        if (!ok) return support::fail("the request could not be prepared");

        const CURLcode code = curl_easy_perform(h);
        // The buffer and the header list die with this call; the handle must not keep them.
        (void)curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
        (void)curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
        if (received.over) return support::fail(body_over_limit_text(options_.body_limit));
        if (code != CURLE_OK) {
            return support::fail(error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code));
        }

        long status = 0;
        if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0)
            return support::fail("no HTTP status in the answer");
        return Response{static_cast<int>(status), std::move(received.text)};
    }

    std::unique_ptr<CURL, EasyDeleter> handle_;
    ClientOptions options_;
};

}  // namespace

std::string body_over_limit_text(std::size_t limit) {
    constexpr std::size_t mib = std::size_t{1024} * 1024;
    if (limit != 0 && limit % mib == 0) return "response body over " + std::to_string(limit / mib) + " MiB";
    return "response body over " + std::to_string(limit) + " bytes";
}

support::Status start_http() {
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) return support::fail(std::string("libcurl did not start (") + curl_easy_strerror(code) + ")");
    http_started.store(true);
    return {};
}

support::Result<std::unique_ptr<HttpClient>> make_http_client(const ClientOptions& options) {
    if (!http_started.load()) return support::fail("the HTTP client was not set up at start");
    if (options.timeout <= std::chrono::milliseconds::zero()) return support::fail("an HTTP client needs a time-out");
    CURL* handle = curl_easy_init();
    if (handle == nullptr) return support::fail("libcurl could not make a connection handle");
    return std::unique_ptr<HttpClient>(std::make_unique<CurlClient>(handle, options));
}

}  // namespace kestrune::net
