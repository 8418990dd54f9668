// The HTTP client on libcurl.
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace kestrune::net {

namespace {

// Hosts that are never reached through a proxy, added to the user's own list.
constexpr const char* loopback_hosts = "localhost,127.0.0.1,::1";

// libcurl's process-wide set-up, done once whichever thread gets here first.
platform::Status global_init() {
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) return platform::fail(std::string("libcurl did not start (") + curl_easy_strerror(code) + ")");
    return {};
}

std::string no_proxy_list() {
    std::string list;
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            list = value;
            break;
        }
    }
    if (list == "*") return list;
    if (!list.empty()) list += ',';
    return list + loopback_hosts;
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

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

class CurlClient final : public HttpClient {
public:
    CurlClient(CURL* handle, ClientOptions options)
        : handle_(handle), options_(std::move(options)), no_proxy_(no_proxy_list()) {}

    platform::Result<Response> get(const std::string& url, const Headers& headers) override {
        return perform(url, headers, std::nullopt);
    }

    platform::Result<Response> post_json(const std::string& url, const Headers& headers,
                                         const nlohmann::json& body) override {
        Headers with_type = headers;
        with_type.emplace_back("Content-Type", "application/json");
        return perform(url, with_type, body.dump());
    }

private:
    platform::Result<Response> perform(const std::string& url, const Headers& headers,
                                       const std::optional<std::string>& body) {
        CURL* h = handle_.get();
        // Reset keeps the connection cache, so a client that polls reuses its connection.
        curl_easy_reset(h);

        Slist header_list;
        for (const auto& [name, value] : headers) {
            if (!sendable_header(name, value)) return platform::fail("the header " + name + " cannot be sent");
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
            if (grown == nullptr) return platform::fail("out of memory");
            (void)header_list.release();
            header_list.reset(grown);
        }

        std::string received;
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
        ok = ok && curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy_.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &received) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
        if (!options_.user_agent.empty())
            ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str()) == CURLE_OK;
        if (body) {
            ok = ok && curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size())) == CURLE_OK;
            ok = ok && curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body->c_str()) == CURLE_OK;
        } else {
            ok = ok && curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
        }
        if (!ok) return platform::fail("the request could not be prepared");

        const CURLcode code = curl_easy_perform(h);
        // The buffer and the header list die with this call; the handle must not keep them.
        (void)curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
        (void)curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
        if (code != CURLE_OK) {
            return platform::fail(error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code));
        }

        long status = 0;
        if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0)
            return platform::fail("no HTTP status in the answer");
        return Response{static_cast<int>(status), std::move(received)};
    }

    std::unique_ptr<CURL, EasyDeleter> handle_;
    ClientOptions options_;
    std::string no_proxy_;  // read from the environment once, when the client is made
};

}  // namespace

platform::Result<std::unique_ptr<HttpClient>> make_http_client(const ClientOptions& options) {
    if (auto started = global_init(); !started) return platform::fail(started.error());
    CURL* handle = curl_easy_init();
    if (handle == nullptr) return platform::fail("libcurl could not make a connection handle");
    return std::unique_ptr<HttpClient>(std::make_unique<CurlClient>(handle, options));
}

}  // namespace kestrune::net
