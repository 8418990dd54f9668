#include "windows/windows_updater.hpp"

#include <fstream>

#include "net/transfer.hpp"
#include "support/text.hpp"
#include "support/utf16_windows.hpp"
#include "windows/install_kind.hpp"
#include "windows/update_folder.hpp"

namespace kestrune::windows {

namespace {

namespace fs = std::filesystem;

// Removes a folder when it goes out of scope, unless kept.
class FolderCleanup {
public:
    explicit FolderCleanup(fs::path path) : path_(std::move(path)) {}
    ~FolderCleanup() {
        if (path_.empty()) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    FolderCleanup(const FolderCleanup&) = delete;
    FolderCleanup& operator=(const FolderCleanup&) = delete;
    void keep() { path_.clear(); }

private:
    fs::path path_;
};

class WindowsUpdater final : public platform::UpdaterHandle {
public:
    WindowsUpdater(WindowsUpdaterSettings settings, update::FeedTarget target, std::string feed_url,
                   support::MinisignPublicKey key)
        : settings_(std::move(settings)), target_(std::move(target)), feed_url_(std::move(feed_url)), key_(key) {}

    support::Result<platform::CheckResult> check() override {
        net::TransferOptions options;
        options.max_bytes = max_feed_bytes;
        options.too_large_text = feed_too_large;
        options.timeout = settings_.feed_timeout;
        options.ca_file = settings_.ca_file;
        options.user_agent = settings_.user_agent;
        std::string body;
        const auto status = net::transfer_get(feed_url_, {{"Accept", "application/json"}}, options,
                                              [&body](std::string_view chunk) -> support::Status {
                                                  body.append(chunk);
                                                  return {};
                                              });
        if (!status) return support::fail(status.error());
        return update::interpret_feed_answer(*status, body, target_);
    }

    support::Status download_and_install(const platform::UpdateDescriptor& update) override {
        const auto signature_text = support::decode_base64(update.signature);
        if (!signature_text) return support::fail("the package's signature is not valid base64");
        const auto signature = support::parse_minisign_signature(*signature_text);
        if (!signature) return support::fail(signature.error());
        if (!net::is_https_url(update.package_url))
            return support::fail("the package's address does not use https (" + update.package_url.substr(0, 200) +
                                 ")");

        auto folder = make_update_folder(settings_.temp_root);
        if (!folder) return support::fail(folder.error());
        FolderCleanup cleanup(*folder);
        const auto setup = *folder / setup_file_name;
        if (auto fetched = fetch_setup(update.package_url, setup); !fetched) return fetched;
        if (auto started = verify_then_start(key_, *signature, setup, settings_.start); !started) return started;
        // The setup program runs from its folder and waits for this process to end.
        cleanup.keep();
        settings_.hand_over();
        return {};
    }

private:
    support::Status fetch_setup(const std::string& url, const fs::path& into) {
        std::ofstream out(into, std::ios::binary | std::ios::trunc);
        if (!out) return support::fail("could not write " + support::wide_to_utf8(into.wstring()));
        net::TransferOptions options;
        options.max_bytes = settings_.max_setup;
        options.too_large_text = "the package is larger than " + std::to_string(settings_.max_setup >> 20) + " MiB";
        options.low_speed_bytes = settings_.min_speed_bytes;
        options.low_speed_time = settings_.min_speed_time;
        options.ca_file = settings_.ca_file;
        options.user_agent = settings_.user_agent;
        const auto status = net::transfer_get(url, {{"Accept", "application/octet-stream"}}, options,
                                              [&out](std::string_view chunk) -> support::Status {
                                                  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                                                  if (!out) return support::fail("the disk is full or not writable");
                                                  return {};
                                              });
        if (!status) return support::fail(status.error());
        if (*status < 200 || *status > 299)
            return support::fail("Download request failed with status: " + std::to_string(*status));
        out.close();
        if (!out) return support::fail("the disk is full or not writable");
        return {};
    }

    WindowsUpdaterSettings settings_;
    update::FeedTarget target_;
    std::string feed_url_;
    support::MinisignPublicKey key_;
};

}  // namespace

update::FeedTarget windows_feed_target(const std::optional<std::string>& kind, const std::string& running_version) {
    return update::FeedTarget{.os = "windows", .arch = "x86_64", .kind = kind, .current_version = running_version};
}

support::Status verify_then_start(const support::MinisignPublicKey& key, const support::MinisignSignature& signature,
                                  const std::filesystem::path& setup,
                                  const std::function<support::Status(const std::filesystem::path&)>& start) {
    if (auto verified = support::verify_minisign_file(key, signature, setup); !verified) return verified;
    return start(setup);
}

support::Result<std::unique_ptr<platform::UpdaterHandle>> obtain_windows_updater(const WindowsUpdaterSettings& settings,
                                                                                 const std::string& running_version) {
    const auto kind = read_install_kind(settings.executable.parent_path());
    if (auto updatable = check_updatable_kind(kind); !updatable) return support::fail(updatable.error());

    auto target = windows_feed_target(kind, running_version);
    auto feed_url = update::expand_endpoint(settings.endpoint, target);
    if (!feed_url) return support::fail(feed_url.error());

    const auto key_text = support::decode_base64(settings.pubkey_base64);
    if (!key_text) return support::fail("the configured update key is not valid base64");
    const auto key = support::parse_minisign_public_key(*key_text);
    if (!key) return support::fail("the configured update key is unusable (" + key.error() + ")");
    return std::unique_ptr<platform::UpdaterHandle>(
        std::make_unique<WindowsUpdater>(settings, std::move(target), std::move(*feed_url), *key));
}

}  // namespace kestrune::windows
