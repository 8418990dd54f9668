// A small blocking HTTP client: GET and POST with headers and a JSON body,
// a time-out for the whole request, the response's status and body.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/types.hpp"

namespace kestrune::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response {
    int status = 0;
    std::string body;
};

struct ClientOptions {
    // The whole request, from resolving the host to the last byte of the body; zero means none.
    std::chrono::milliseconds timeout{0};
    // Redirects are answered as they are (a 3xx status) unless this is set.
    bool follow_redirects = false;
    std::string user_agent;  // none sent when empty
};

// Any status is a response; only transport failures (no connection, time-out,
// TLS, a malformed answer) are errors, with a readable text.
//
// One client serves one thread at a time; each thread builds its own.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual platform::Result<Response> get(const std::string& url, const Headers& headers) = 0;
    // Sends `body` serialized, with the content type "application/json".
    virtual platform::Result<Response> post_json(const std::string& url, const Headers& headers,
                                                 const nlohmann::json& body) = 0;
};

// A client on libcurl. TLS peers and host names are always verified; only
// http and https are spoken; loopback hosts never go through a proxy.
platform::Result<std::unique_ptr<HttpClient>> make_http_client(const ClientOptions& options);

}  // namespace kestrune::net
