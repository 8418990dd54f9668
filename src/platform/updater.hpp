// The updater facility: checks the release feed, downloads, verifies and
// installs a package. The update flows only call it; how it works is the
// backend's.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/result.hpp"

namespace kestrune::platform {

// What a check found: the release's version, the running version it was
// compared with, and what the later download needs.
struct UpdateDescriptor {
    std::string version;
    std::string current_version;
    std::string package_url;
    std::string signature;  // base64 of a minisign signature file
    bool operator==(const UpdateDescriptor&) const = default;
};

// No update (nothing), or an update.
using CheckResult = std::optional<UpdateDescriptor>;

class UpdaterHandle {
public:
    virtual ~UpdaterHandle() = default;
    // Exactly one feed request.
    virtual support::Result<CheckResult> check() = 0;
    // Downloads, verifies and installs; nothing of the running copy changes on failure.
    virtual support::Status download_and_install(const UpdateDescriptor& update) = 0;
};

class Updater {
public:
    virtual ~Updater() = default;
    // Fails, before any network access, when this copy cannot update itself.
    virtual support::Result<std::unique_ptr<UpdaterHandle>> obtain_updater(const std::string& running_version) = 0;
};

}  // namespace kestrune::platform
