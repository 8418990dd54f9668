// A small blocking HTTP client: GET and POST with headers and a JSON body,
// a time-out for the whole request, the response's status and body.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/result.hpp"

namespace kestrune::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response {
    int status = 0;
    std::string body;
};

// Where the request for a URL goes: "" to go direct, or a proxy URL
// ("http://proxy:3128", "socks5h://host:1080"). A failure fails the request.
using ProxyLookup = std::function<support::Result<std::string>(const std::string& url)>;

inline constexpr std::size_t default_body_limit = std::size_t{1024} * 1024;

struct ClientOptions {
    // The whole request, from resolving the host to the last byte of the body.
    // No default: each caller chooses its own, and make_http_client refuses a
    // client whose time-out was left at zero.
    std::chrono::milliseconds timeout{0};
    // Redirects are answered as they are (a 3xx status) unless this is set.
    bool follow_redirects = false;
    std::string user_agent;  // none sent when empty
    // The largest body taken, counted after decompression; a longer one is a
    // transport failure ("response body over 1 MiB").
    std::size_t body_limit = default_body_limit;
    // Asked before each request to a host that is not loopback; unset means direct.
    ProxyLookup proxy_for;
};

// The failure text of a body over `limit` bytes: "response body over 1 MiB".
std::string body_over_limit_text(std::size_t limit);

// Sets libcurl up for the process. Call once, before any thread starts (main
// does); clients cannot be made before.
support::Status start_http();

// Any status is a response; only transport failures (no connection, time-out,
// TLS, a malformed answer) are errors, with a readable text.
//
// One client serves one thread at a time; each thread builds its own.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual support::Result<Response> get(const std::string& url, const Headers& headers) = 0;
    // Sends `body` serialized, with the content type "application/json".
    virtual support::Result<Response> post_json(const std::string& url, const Headers& headers,
                                                const nlohmann::json& body) = 0;
};

// A client on libcurl. TLS peers and host names are always verified; only
// http and https are spoken; loopback hosts never go through a proxy and
// never cause a proxy lookup.
support::Result<std::unique_ptr<HttpClient>> make_http_client(const ClientOptions& options);

}  // namespace kestrune::net
