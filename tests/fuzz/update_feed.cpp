// The release feed's outside input: the release JSON, the versions in it and
// the minisign signature. Reading never crashes, a version equals itself,
// and a signature read from garbage never verifies against an empty key.
#include <span>
#include <string>

#include "fuzz_check.hpp"
#include "support/minisign.hpp"
#include "support/semver.hpp"
#include "update/release_feed.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);

    if (const auto release = update::parse_release_json(text, {"linux-x86_64-portable", "linux-x86_64"}); release)
        FUZZ_CHECK(support::parse_semver(release->version).has_value());

    // Two versions, split at the first line feed.
    const auto cut = text.find('\n');
    if (const auto a = support::parse_semver(text.substr(0, cut))) {
        FUZZ_CHECK(support::compare_semver(*a, *a) == 0);
        if (cut != std::string_view::npos)
            if (const auto b = support::parse_semver(text.substr(cut + 1))) (void)support::compare_semver(*a, *b);
    }

    (void)support::parse_minisign_public_key(text);
    if (const auto signature = support::parse_minisign_signature(text)) {
        support::MinisignPublicKey key{};
        key.key_id = signature->key_id;
        FUZZ_CHECK(!support::verify_minisign(key, *signature, std::span(data, size)));
    }
    return 0;
}
