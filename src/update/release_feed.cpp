/*
 * Turns the configured endpoint into the URL to ask, and the feed's answer into an update or none,
 * without touching the network or keeping state. expand_endpoint fills the placeholders from a
 * FeedTarget. interpret_feed_answer judges the HTTP status, passes the body and the keys from
 * platform_keys to parse_release_json, then compares the offered version with the running one.
 * Failures come back as texts in the Result, a JSON parse error included.
 */
#include "update/release_feed.hpp"

#include <nlohmann/json.hpp>

#include "net/transfer.hpp"
#include "support/rfc3339.hpp"
#include "support/semver.hpp"

namespace kestrune::update {

namespace {

// The search resumes behind the inserted text, so a value that contains `from` is not expanded
// again and the loop ends. `from` must not be empty, which holds for the forms from forms_of.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "{{name}}" percent-encoded, in upper- and lower-case hexadecimal.
std::vector<std::string> forms_of(const std::string& name) {
    return {"{{" + name + "}}", "%7B%7B" + name + "%7D%7D", "%7b%7b" + name + "%7d%7d"};
}

// A null value counts as present, so it fails as "not a string" and not as missing. `where` is
// appended to the error to name the platform entry; it is empty for top-level fields.
support::Result<std::string> required_text(const nlohmann::json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end())
        return support::fail(std::string(deserialize_failed) + "missing field `" + key + "`" + where);
    if (!it->is_string())
        return support::fail(std::string(deserialize_failed) + "`" + key + "` is not a string" + where);
    return it->get<std::string>();
}

}  // namespace

// Decided at compile time, so a 32-bit x86 build reports "x86" even on a 64-bit machine.
support::Result<std::string> build_architecture() {
#if defined(__x86_64__)
    return std::string("x86_64");
#elif defined(__aarch64__)
    return std::string("aarch64");
#elif defined(__arm__)
    return std::string("arm");
#elif defined(__i386__)
    return std::string("x86");
#else
    return support::fail(unsupported_arch);
#endif
}

support::Result<std::string> expand_endpoint(std::string_view endpoint, const FeedTarget& target) {
    if (endpoint.empty()) return support::fail(no_endpoints);
    std::string url(endpoint);
    // An unknown kind becomes "unknown" in the URL, while platform_keys leaves the kind's key out
    // altogether.
    const std::pair<std::string, std::string> values[] = {
        {"current_version", target.current_version},
        {"target", target.os},
        {"arch", target.arch},
        {"bundle_type", target.kind.value_or("unknown")},
    };
    // For linux, x86_64 and version 1.2.0, "/{{target}}-%7B%7Barch%7D%7D/{{current_version}}"
    // becomes "/linux-x86_64/1.2.0".
    for (const auto& [name, value] : values)
        for (const auto& form : forms_of(name)) replace_all(url, form, value);
    // Checked after the replacement, so the rule applies to the finished URL and not to the
    // template.
    if (!net::is_https_url(url)) return support::fail(endpoint_not_secure);
    return url;
}

std::vector<std::string> platform_keys(const FeedTarget& target) {
    std::vector<std::string> keys;
    // The more specific key goes first because parse_release_json takes the first one it finds:
    // kind "deb" gives "linux-x86_64-deb", then "linux-x86_64".
    if (target.kind) keys.push_back(target.os + "-" + target.arch + "-" + *target.kind);
    keys.push_back(target.os + "-" + target.arch);
    return keys;
}

support::Result<Release> parse_release_json(std::string_view body, const std::vector<std::string>& keys) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& error) {
        return support::fail(std::string(deserialize_failed) + error.what());
    }
    if (!json.is_object()) return support::fail(std::string(deserialize_failed) + "the answer is not a JSON object");

    Release release;
    auto version = required_text(json, "version", "");
    if (!version) return support::fail(version.error());
    // The version must parse as a semantic version, but its original text is what gets stored.
    if (const auto parsed = support::parse_semver(*version); !parsed)
        return support::fail(std::string(deserialize_failed) + parsed.error());
    release.version = std::move(*version);

    // Null notes or a null date count as absent. Any other value of the wrong type fails the whole
    // release, although both fields are optional.
    if (const auto notes = json.find("notes"); notes != json.end() && !notes->is_null()) {
        if (!notes->is_string()) return support::fail(std::string(deserialize_failed) + "`notes` is not a string");
        release.notes = notes->get<std::string>();
    }
    if (const auto date = json.find("pub_date"); date != json.end() && !date->is_null()) {
        if (!date->is_string()) return support::fail(std::string(invalid_pub_date) + "not a string");
        release.pub_date = support::parse_rfc3339_unix_seconds(date->get_ref<const std::string&>());
        if (!release.pub_date) return support::fail(std::string(invalid_pub_date) + "not an RFC 3339 date-time");
    }

    const auto platforms = json.find("platforms");
    if (platforms == json.end() || platforms->is_null()) {
        const auto url = json.find("url");
        // Both fields are tested for presence before either is tested for type, so a missing
        // signature is reported ahead of a `url` that is not a string.
        if (url == json.end() || url->is_null()) return support::fail(url_not_set);
        const auto signature = json.find("signature");
        if (signature == json.end() || signature->is_null()) return support::fail(signature_not_set);
        if (!url->is_string()) return support::fail(std::string(deserialize_failed) + "`url` is not a string");
        if (!signature->is_string())
            return support::fail(std::string(deserialize_failed) + "`signature` is not a string");
        release.url = url->get<std::string>();
        release.signature = signature->get<std::string>();
        return release;
    }
    if (!platforms->is_object()) return support::fail(std::string(deserialize_failed) + "`platforms` is not an object");
    for (const auto& key : keys) {
        const auto entry = platforms->find(key);
        // Only an absent key moves on to the next one. An entry that is present but malformed
        // fails the release without trying the more general key, and entries for other platforms
        // are not looked at.
        if (entry == platforms->end()) continue;
        const std::string where = " in `platforms." + key + "`";
        if (!entry->is_object())
            return support::fail(std::string(deserialize_failed) + "`platforms." + key + "` is not an object");
        auto url = required_text(*entry, "url", where);
        if (!url) return support::fail(url.error());
        auto signature = required_text(*entry, "signature", where);
        if (!signature) return support::fail(signature.error());
        release.url = std::move(*url);
        release.signature = std::move(*signature);
        return release;
    }
    std::string tried = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) tried += (i ? ", \"" : "\"") + keys[i] + "\"";
    tried += "]";
    return support::fail("None of the fallback platforms `" + tried +
                         "` were found in the response `platforms` object");
}

support::Result<platform::CheckResult> interpret_feed_answer(int status, std::string_view body,
                                                             const FeedTarget& target) {
    // Must come before the 2xx test: 204 lies in that range but has no body to parse. An empty
    // CheckResult means no update.
    if (status == 204) return platform::CheckResult{};
    if (status < 200 || status > 299)
        return support::fail(std::string(no_valid_release_json) + " (HTTP status " + std::to_string(status) + ")");
    const auto running = support::parse_semver(target.current_version);
    if (!running) return support::fail("the running version is not a semantic version (" + running.error() + ")");
    auto release = parse_release_json(body, platform_keys(target));
    if (!release) return support::fail(release.error());
    const auto offered = support::parse_semver(release->version);
    // With 1.4.0 running, an offered 1.4.0 or 1.3.9 is no update and 1.4.1 is one.
    if (!offered || support::compare_semver(*offered, *running) <= 0) return platform::CheckResult{};
    return platform::CheckResult{platform::UpdateDescriptor{release->version, target.current_version,
                                                            std::move(release->url), std::move(release->signature)}};
}

}  // namespace kestrune::update
