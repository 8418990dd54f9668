#include "windows/windows_updater.hpp"

#include "support/text.hpp"
#include "support/utf16_windows.hpp"
#include "windows/install_kind.hpp"
#include "windows/update_folder.hpp"

namespace kestrune::windows {

namespace {

class WindowsUpdater final : public platform::UpdaterHandle {
public:
    WindowsUpdater(WindowsUpdaterSettings settings, update::FeedTarget target, std::string feed_url,
                   support::MinisignPublicKey key)
        : settings_(std::move(settings)), target_(std::move(target)), feed_url_(std::move(feed_url)), key_(key) {}

    support::Result<platform::CheckResult> check() override {
        return update::fetch_feed(feed_url_, target_, settings_);
    }

    support::Status download_and_install(const platform::UpdateDescriptor& update) override {
        const auto signature = update::package_signature(update);
        if (!signature) return support::fail(signature.error());

        auto folder = make_update_folder(settings_.temp_root);
        if (!folder) return support::fail(folder.error());
        update::RemovedAtEnd cleanup(*folder);
        const auto setup = *folder / setup_file_name;
        if (auto fetched = update::fetch_package(update.package_url, setup, settings_); !fetched) return fetched;
        if (auto started = verify_then_start(key_, *signature, setup, settings_.start); !started) return started;
        // The setup program runs from its folder and waits for this process to end.
        cleanup.keep();
        settings_.hand_over();
        return {};
    }

private:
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

    const auto key = update::configured_update_key(settings.pubkey_base64);
    if (!key) return support::fail(key.error());
    return std::unique_ptr<platform::UpdaterHandle>(
        std::make_unique<WindowsUpdater>(settings, std::move(target), std::move(*feed_url), *key));
}

}  // namespace kestrune::windows
