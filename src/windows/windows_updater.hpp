// The updater on Windows: the feed over https with libcurl, minisign
// signatures with libsodium, and an install handed over to the downloaded
// setup program, which replaces this copy once it has ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/updater.hpp"
#include "support/minisign.hpp"
#include "update/package_transfer.hpp"
#include "update/release_feed.hpp"

namespace kestrune::windows {

// The downloaded setup program's name in its folder; nothing of the feed
// goes into a path or a command line.
inline constexpr const char* setup_file_name = "Kestrune-setup.exe";

// How the feed and setup program are reached (update::TransferSettings), and what to update.
struct WindowsUpdaterSettings : update::TransferSettings {
    std::string endpoint;              // with placeholders
    std::string pubkey_base64;         // base64 of a minisign public key file
    std::filesystem::path executable;  // this program
    std::filesystem::path temp_root;   // where the setup program's folder is made
    // Starts the verified setup program (start_setup in the program).
    std::function<support::Status(const std::filesystem::path& setup)> start;
    // Ends this process once the setup program runs; does not come back in the
    // program (the shell's exit with 0).
    std::function<void()> hand_over;
};

// The feed's target on this build: "windows", "x86_64", the install kind.
update::FeedTarget windows_feed_target(const std::optional<std::string>& kind, const std::string& running_version);

// Verifies the whole downloaded file against the signature, and only then
// starts it. Nothing is started when the file does not verify.
support::Status verify_then_start(const support::MinisignPublicKey& key, const support::MinisignSignature& signature,
                                  const std::filesystem::path& setup,
                                  const std::function<support::Status(const std::filesystem::path&)>& start);

// Fails, without network access, when this copy cannot update itself or the
// configuration is unusable.
support::Result<std::unique_ptr<platform::UpdaterHandle>> obtain_windows_updater(const WindowsUpdaterSettings& settings,
                                                                                 const std::string& running_version);

}  // namespace kestrune::windows
