// A streaming GET for the updater: the body goes to a sink as it arrives,
// with a cap on its size, a minimal speed, https only (redirects included)
// and an optional certificate authority file in place of the system's store.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "support/result.hpp"

namespace kestrune::net {

struct TransferOptions {
    std::uintmax_t max_bytes = 0;  // the body's cap; more fails with too_large_text
    std::string too_large_text;
    std::chrono::seconds timeout{0};  // the whole transfer; zero means none
    std::chrono::seconds connect_timeout{30};
    long low_speed_bytes = 0;                // abort when below this many bytes per second ...
    std::chrono::seconds low_speed_time{0};  // ... for this long (zero: never)
    std::string ca_file;                     // empty: the system's store
    std::string user_agent;
};

// Takes each chunk of the body; false aborts the transfer with `failure`.
using BodySink = std::function<support::Status(std::string_view chunk)>;

// GET with redirects followed (https only). Any status is an answer; its body
// has gone to the sink.
support::Result<int> transfer_get(const std::string& url, const Headers& headers, const TransferOptions& options,
                                  const BodySink& sink);

// True for a URL whose scheme is https (any case).
bool is_https_url(std::string_view url);

}  // namespace kestrune::net
