#include "update/package_transfer.hpp"

#include <fstream>

#include "net/transfer.hpp"
#include "support/text.hpp"

namespace kestrune::update {

namespace {

// A path in UTF-8, as the system names it (UTF-16 on Windows).
std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace

support::Result<platform::CheckResult> fetch_feed(const std::string& feed_url, const FeedTarget& target,
                                                  const TransferSettings& settings) {
    net::TransferOptions options;
    options.max_bytes = max_feed_bytes;
    options.too_large_text = feed_too_large;
    options.timeout = settings.feed_timeout;
    options.ca_file = settings.ca_file;
    options.user_agent = settings.user_agent;
    std::string body;
    const auto status = net::transfer_get(feed_url, {{"Accept", "application/json"}}, options,
                                          [&body](std::string_view chunk) -> support::Status {
                                              body.append(chunk);
                                              return {};
                                          });
    if (!status) return support::fail(status.error());
    return interpret_feed_answer(*status, body, target);
}

support::Result<support::MinisignSignature> package_signature(const platform::UpdateDescriptor& update) {
    const auto signature_text = support::decode_base64(update.signature);
    if (!signature_text) return support::fail("the package's signature is not valid base64");
    auto signature = support::parse_minisign_signature(*signature_text);
    if (!signature) return support::fail(signature.error());
    if (!net::is_https_url(update.package_url))
        return support::fail("the package's address does not use https (" + update.package_url.substr(0, 200) + ")");
    return signature;
}

support::Status fetch_package(const std::string& url, const std::filesystem::path& into,
                              const TransferSettings& settings) {
    std::ofstream out(into, std::ios::binary | std::ios::trunc);
    if (!out) return support::fail("could not write " + utf8_path(into));
    net::TransferOptions options;
    options.max_bytes = settings.max_package;
    options.too_large_text = "the package is larger than " + std::to_string(settings.max_package >> 20) + " MiB";
    options.low_speed_bytes = settings.min_speed_bytes;
    options.low_speed_time = settings.min_speed_time;
    options.ca_file = settings.ca_file;
    options.user_agent = settings.user_agent;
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

support::Result<support::MinisignPublicKey> configured_update_key(const std::string& pubkey_base64) {
    const auto key_text = support::decode_base64(pubkey_base64);
    if (!key_text) return support::fail("the configured update key is not valid base64");
    auto key = support::parse_minisign_public_key(*key_text);
    if (!key) return support::fail("the configured update key is unusable (" + key.error() + ")");
    return key;
}

}  // namespace kestrune::update
