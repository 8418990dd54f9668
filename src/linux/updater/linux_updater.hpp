// The updater on Linux: the feed over https with libcurl, minisign
// signatures with libsodium, and a portable install replaced by the release
// tarball unpacked beside it and swapped in with one rename.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/updater.hpp"

namespace kestrune::linux_updater {

inline constexpr std::uintmax_t max_feed_bytes = 1u << 20;
inline constexpr const char* feed_too_large = "response body over 1 MiB";
inline constexpr std::uintmax_t max_package_bytes = 256u << 20;

struct LinuxUpdaterSettings {
    std::string endpoint;              // with placeholders
    std::string pubkey_base64;         // base64 of a minisign public key file
    std::string ca_file;               // trusted authorities for the feed and package; empty: the system's store
    std::filesystem::path executable;  // this program, as it was started
    std::string user_agent;
    std::uintmax_t max_package = max_package_bytes;
    long min_speed_bytes = 1024;              // a download slower than this ...
    std::chrono::seconds min_speed_time{30};  // ... for this long is abandoned
    std::chrono::seconds feed_timeout{30};
};

// Fails, without network access, when this copy cannot update itself or the
// configuration is unusable.
support::Result<std::unique_ptr<platform::UpdaterHandle>> obtain_linux_updater(const LinuxUpdaterSettings& settings,
                                                                               const std::string& running_version);

}  // namespace kestrune::linux_updater
