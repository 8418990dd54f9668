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
#include "update/package_transfer.hpp"

namespace kestrune::linux_updater {

// How the feed and package are reached (update::TransferSettings), and what to update.
struct LinuxUpdaterSettings : update::TransferSettings {
    std::string endpoint;              // with placeholders
    std::string pubkey_base64;         // base64 of a minisign public key file
    std::filesystem::path executable;  // this program, as it was started
};

// Fails, without network access, when this copy cannot update itself or the
// configuration is unusable.
support::Result<std::unique_ptr<platform::UpdaterHandle>> obtain_linux_updater(const LinuxUpdaterSettings& settings,
                                                                               const std::string& running_version);

}  // namespace kestrune::linux_updater
