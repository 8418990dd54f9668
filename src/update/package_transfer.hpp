// What every updater does the same way on the network: one request for the
// release feed, the download of a package into a file, and the checks of an
// update's signature and address and of the configured key before anything
// is fetched. Installing the package is the backend's.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/updater.hpp"
#include "support/minisign.hpp"
#include "support/result.hpp"
#include "update/release_feed.hpp"

namespace kestrune::update {

inline constexpr std::uintmax_t max_feed_bytes = 1u << 20;
inline constexpr const char* feed_too_large = "response body over 1 MiB";
inline constexpr std::uintmax_t max_package_bytes = 256u << 20;

// How an updater reaches the release host.
struct TransferSettings {
    std::string ca_file;  // trusted authorities for the feed and package; empty: the system's store
    std::string user_agent;
    std::uintmax_t max_package = max_package_bytes;
    long min_speed_bytes = 1024;              // a download slower than this ...
    std::chrono::seconds min_speed_time{30};  // ... for this long is abandoned
    std::chrono::seconds feed_timeout{30};
};

// Exactly one feed request, its answer judged for `target`.
support::Result<platform::CheckResult> fetch_feed(const std::string& feed_url, const FeedTarget& target,
                                                  const TransferSettings& settings);

// The update's signature, once it reads as one and the package's address is https.
support::Result<support::MinisignSignature> package_signature(const platform::UpdateDescriptor& update);

// Downloads the package at `url` into the file `into`: whole, or a failure.
support::Status fetch_package(const std::string& url, const std::filesystem::path& into,
                              const TransferSettings& settings);

// The configured public key (base64 of a minisign key file).
support::Result<support::MinisignPublicKey> configured_update_key(const std::string& pubkey_base64);

// Removes a file or folder when it goes out of scope, unless kept.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(std::filesystem::path path) : path_(std::move(path)) {}
    ~RemovedAtEnd() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    std::filesystem::path path_;
};

}  // namespace kestrune::update
