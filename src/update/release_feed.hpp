// The release feed's contract: the endpoint with its placeholders, the
// release JSON and what makes a release an update. Plain functions of text,
// shared by the updater and the fuzz targets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/updater.hpp"
#include "support/result.hpp"

namespace kestrune::update {

inline constexpr const char* endpoint_not_secure =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr const char* no_endpoints = "Updater does not have any endpoints set.";
inline constexpr const char* deserialize_failed = "failed to deserialize update response: ";
inline constexpr const char* invalid_pub_date = "invalid value for `pub_date`: ";
inline constexpr const char* url_not_set = "the `url` field was not set on the updater response";
inline constexpr const char* signature_not_set = "the `signature` field was not set on the updater response";
inline constexpr const char* no_valid_release_json = "Could not fetch a valid release JSON from the remote";
inline constexpr const char* unsupported_arch =
    "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.";

// What the endpoint's placeholders and the platform keys are made of.
struct FeedTarget {
    std::string os;                   // "linux"
    std::string arch;                 // "x86_64", "aarch64", ...
    std::optional<std::string> kind;  // how this copy was installed; nothing when unknown
    std::string current_version;      // the running version text
};

// The architecture this program was built for, in the feed's spelling.
support::Result<std::string> build_architecture();

// The feed URL: every placeholder replaced in its literal and its
// percent-encoded form; refuses an empty endpoint and one that is not https.
support::Result<std::string> expand_endpoint(std::string_view endpoint, const FeedTarget& target);

// "<os>-<arch>-<kind>" (when the kind is known), then "<os>-<arch>".
std::vector<std::string> platform_keys(const FeedTarget& target);

struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::int64_t> pub_date;  // Unix seconds
    std::string url;
    std::string signature;
};

// Reads a release JSON; the package for the first of `keys` present in
// "platforms", or the top-level "url" and "signature" without "platforms".
support::Result<Release> parse_release_json(std::string_view body, const std::vector<std::string>& keys);

// The check's result from the feed's answer: 204 is no update, other non-2xx
// statuses fail, a 2xx body is a release that is an update only when its
// version is greater than the running one.
support::Result<platform::CheckResult> interpret_feed_answer(int status, std::string_view body,
                                                             const FeedTarget& target);

}  // namespace kestrune::update
