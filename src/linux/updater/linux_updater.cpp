#include "linux/updater/linux_updater.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "linux/updater/archive_extract.hpp"
#include "linux/updater/install_location.hpp"
#include "support/minisign.hpp"
#include "support/text.hpp"
#include "update/package_transfer.hpp"
#include "update/release_feed.hpp"

namespace kestrune::linux_updater {

namespace {

namespace fs = std::filesystem;

support::Result<fs::path> make_temp_file(const fs::path& beside, const std::string& suffix) {
    std::string pattern = (beside.parent_path() / ("." + beside.filename().string() + suffix + "-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return support::fail("could not make a file beside " + beside.string() + " (" + support::errno_text(errno) +
                             ")");
    ::close(fd);
    return fs::path(pattern);
}

support::Result<fs::path> make_temp_dir(const fs::path& beside, const std::string& suffix) {
    std::string pattern = (beside.parent_path() / ("." + beside.filename().string() + suffix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return support::fail("could not make a folder beside " + beside.string() + " (" + support::errno_text(errno) +
                             ")");
    return fs::path(pattern);
}

// The one folder the tarball unpacked to, holding a portable copy of the program.
support::Result<fs::path> unpacked_install(const fs::path& staging, const std::string& executable_name) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(staging, error)) entries.push_back(entry.path());
    if (error || entries.size() != 1 || !fs::is_directory(fs::symlink_status(entries.front())))
        return support::fail("the package does not hold one Kestrune folder");
    auto root = entries.front();
    const auto program = fs::symlink_status(root / executable_name);
    if (!fs::is_regular_file(program) || (program.permissions() & fs::perms::owner_exec) == fs::perms::none)
        return support::fail("the package has no program \"" + executable_name + "\"");
    if (read_install_kind(root) != std::string(kind_portable))
        return support::fail("the package is not a portable copy of Kestrune");
    return root;
}

class LinuxUpdater final : public platform::UpdaterHandle {
public:
    LinuxUpdater(LinuxUpdaterSettings settings, InstallLocation location, update::FeedTarget target,
                 std::string feed_url, support::MinisignPublicKey key)
        : settings_(std::move(settings)),
          location_(std::move(location)),
          target_(std::move(target)),
          feed_url_(std::move(feed_url)),
          key_(key) {}

    support::Result<platform::CheckResult> check() override {
        return update::fetch_feed(feed_url_, target_, settings_);
    }

    support::Status download_and_install(const platform::UpdateDescriptor& update) override {
        const auto signature = update::package_signature(update);
        if (!signature) return support::fail(signature.error());

        auto file = make_temp_file(location_.folder, ".download");
        if (!file) return support::fail(file.error());
        update::RemovedAtEnd download(*file);
        if (auto fetched = update::fetch_package(update.package_url, download.path(), settings_); !fetched)
            return fetched;
        if (auto verified = support::verify_minisign_file(key_, *signature, download.path()); !verified)
            return verified;

        auto staging_dir = make_temp_dir(location_.folder, ".staging");
        if (!staging_dir) return support::fail(staging_dir.error());
        update::RemovedAtEnd staging(*staging_dir);
        if (auto extracted = extract_archive(download.path(), staging.path()); !extracted) return extracted;
        const auto unpacked =
            unpacked_install(staging.path(), location_.executable.lexically_relative(location_.folder).string());
        if (!unpacked) return support::fail(unpacked.error());
        return swap_in(*unpacked);
    }

private:
    // Exchanges the unpacked folder with the install folder in one step; the
    // old version then waits beside it until the new one runs.
    support::Status swap_in(const fs::path& unpacked) {
        (void)remove_previous_install(location_);
        if (::renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, location_.folder.c_str(), RENAME_EXCHANGE) != 0)
            return support::fail("could not put the new version in place (" + support::errno_text(errno) + ")");
        // `unpacked` now names the old version; a failure here only leaves it
        // in the staging folder, which is removed anyway.
        std::error_code ignored;
        fs::rename(unpacked, previous_install_path(location_), ignored);
        return {};
    }

    LinuxUpdaterSettings settings_;
    InstallLocation location_;
    update::FeedTarget target_;
    std::string feed_url_;
    support::MinisignPublicKey key_;
};

}  // namespace

support::Result<std::unique_ptr<platform::UpdaterHandle>> obtain_linux_updater(const LinuxUpdaterSettings& settings,
                                                                               const std::string& running_version) {
    const auto arch = update::build_architecture();
    if (!arch) return support::fail(arch.error());
    auto location = locate_install(settings.executable);
    if (auto updatable = check_self_updatable(location); !updatable) return support::fail(updatable.error());

    const update::FeedTarget target{
        .os = "linux", .arch = *arch, .kind = location.kind, .current_version = running_version};
    auto feed_url = update::expand_endpoint(settings.endpoint, target);
    if (!feed_url) return support::fail(feed_url.error());

    const auto key = update::configured_update_key(settings.pubkey_base64);
    if (!key) return support::fail(key.error());
    return std::unique_ptr<platform::UpdaterHandle>(
        std::make_unique<LinuxUpdater>(settings, std::move(location), target, std::move(*feed_url), *key));
}

}  // namespace kestrune::linux_updater
