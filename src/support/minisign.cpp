/*
 * Parses minisign public keys and signatures and verifies a package, held in memory or in a file,
 * with libsodium. Parsing checks only layout and lengths and copies the bytes into fixed-size
 * fields; the cryptography happens in the verify functions. Both of those first pass
 * check_key_and_comment and then end in check_signature, over the message itself or over its
 * BLAKE2b hash, as the prehashed flag says. The file variant reads in chunks and, for a prehashed
 * signature, does not keep the whole package in memory.
 */
#include "support/minisign.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace kestrune::support {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::size_t max_comment = 1024;

support::Status sodium_ready() {
    // A function-local static, so the call is made once even when threads race. sodium_init
    // returns 1 when the library was already initialised, so only a negative result is a failure.
    static const int started = sodium_init();
    if (started < 0) return support::fail("libsodium did not start");
    return {};
}

// Splits into lines, dropping a "\r" before each "\n"; a final line feed ends the last line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Empty lines are kept, so a stray blank line changes the count and fails the exact line
        // counts the parsers ask for.
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

support::Result<std::vector<std::uint8_t>> decode_bytes(std::string_view text) {
    if (auto ready = sodium_ready(); !ready) return support::fail(ready.error());
    // An upper bound for the decoded size: the 56 characters of a public key give 45 bytes of room
    // for its 42. The extra 3 cover the rounding down.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters are set to be ignored, so white space inside the text is an error. Given an
    // end pointer, libsodium can succeed after stopping early; comparing it with the end of the
    // text refuses trailing characters.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return support::fail("not valid base64");
    out.resize(length);
    return out;
}

}  // namespace

support::Result<std::string> decode_base64(std::string_view text) {
    auto bytes = decode_bytes(text);
    if (!bytes) return support::fail(bytes.error());
    // The string may hold any bytes, zero bytes included.
    return std::string(bytes->begin(), bytes->end());
}

support::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
    auto lines = lines_of(text);
    // The comment line is optional for a key: the bare base64 line is accepted as well.
    if (!lines.empty() && lines.front().starts_with(untrusted_prefix)) lines.erase(lines.begin());
    if (lines.size() != 1) return support::fail("the public key is not a minisign public key");
    const auto bytes = decode_bytes(lines.front());
    // 2 bytes of algorithm, 8 of key id and 32 of key make 42. The size is tested before the bytes
    // are indexed, and it is what makes the copies below stay in range.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return support::fail("the public key is not a minisign Ed25519 public key");
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

support::Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
    const auto lines = lines_of(text);
    // Four lines in fixed order: untrusted comment, signature, trusted comment, global signature.
    // The untrusted comment is not kept, as no signature covers it.
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return support::fail("the signature is not a minisign signature");
    const auto sig = decode_bytes(lines[1]);
    // 2 bytes of algorithm, 8 of key id and 64 of signature make 74. 'd' signs the message itself,
    // 'D' its hash.
    if (!sig || sig->size() != 74 || (*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
        return support::fail("the signature is not a minisign Ed25519 signature");
    // The prefix includes the space after the colon. What remains must stay byte for byte as it
    // is, because the global signature covers it.
    const auto comment = lines[2].substr(trusted_prefix.size());
    if (comment.size() > max_comment) return support::fail("the signature's trusted comment is too long");
    const auto global = decode_bytes(lines[3]);
    if (!global || global->size() != 64) return support::fail("the signature's global signature is malformed");
    MinisignSignature out;
    out.prehashed = (*sig)[1] == 'D';
    std::memcpy(out.key_id.data(), sig->data() + 2, 8);
    std::memcpy(out.signature.data(), sig->data() + 10, 64);
    out.trusted_comment = std::string(comment);
    std::memcpy(out.global_signature.data(), global->data(), 64);
    return out;
}

std::string key_id_text(const MinisignKeyId& id) {
    // minisign prints the id as a little-endian 64-bit number.
    std::string out;
    char digits[3];
    // Walks from the last byte to the first: the bytes 01 02 03 04 05 06 07 08 give
    // "0807060504030201".
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        (void)std::snprintf(digits, sizeof digits, "%02X", *it);
        out += digits;
    }
    return out;
}

namespace {

support::Status check_key_and_comment(const MinisignPublicKey& key, const MinisignSignature& signature) {
    if (auto ready = sodium_ready(); !ready) return ready;
    // The id proves nothing by itself; comparing it first gives a wrong key a message that names
    // both ids instead of a bare mismatch.
    if (signature.key_id != key.key_id)
        return support::fail("the signature was made with another key (key id " + key_id_text(signature.key_id) +
                             ", expected " + key_id_text(key.key_id) + ")");
    // The global signature covers the 64 signature bytes followed by the comment, which ties the
    // comment to this one signature.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
        0)
        return support::fail("the signature's trusted comment does not verify");
    return {};
}

support::Status check_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                                const std::uint8_t* data, std::size_t size) {
    if (crypto_sign_verify_detached(signature.signature.data(), data, size, key.key.data()) != 0)
        return support::fail("the signature does not match the package");
    return {};
}

}  // namespace

support::Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                std::span<const std::uint8_t> message) {
    if (auto checked = check_key_and_comment(key, signature); !checked) return checked;
    if (!signature.prehashed) return check_signature(key, signature, message.data(), message.size());
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    // Unkeyed and 64 bytes long, as in the file variant below; another length would give another
    // hash and no signature would match.
    crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
    return check_signature(key, signature, hash.data(), hash.size());
}

support::Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                                     const std::filesystem::path& file) {
    if (auto checked = check_key_and_comment(key, signature); !checked) return checked;
    std::ifstream in(file, std::ios::binary);
    if (!in) return support::fail("the package could not be read");
    std::vector<std::uint8_t> buffer(1 << 16);
    const auto chunk = static_cast<std::streamsize>(buffer.size());
    // The one-shot verification needs the message in one piece, so here the whole file is gathered
    // in memory.
    if (!signature.prehashed) {
        std::vector<std::uint8_t> whole;
        // The last read usually falls short and fails, yet gcount() still holds its bytes. A file
        // of 70000 bytes gives 65536, then 4464, then 0, which ends the loop.
        while (in.read(reinterpret_cast<char*>(buffer.data()), chunk) || in.gcount() > 0)
            whole.insert(whole.end(), buffer.begin(), buffer.begin() + in.gcount());
        // Tells a read error from the normal end of the file; otherwise a partly read package
        // would be reported as a signature mismatch.
        if (in.bad()) return support::fail("the package could not be read");
        return check_signature(key, signature, whole.data(), whole.size());
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    while (in.read(reinterpret_cast<char*>(buffer.data()), chunk) || in.gcount() > 0)
        crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(in.gcount()));
    if (in.bad()) return support::fail("the package could not be read");
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    // The length must be the one given to crypto_generichash_init.
    crypto_generichash_final(&state, hash.data(), hash.size());
    return check_signature(key, signature, hash.data(), hash.size());
}

}  // namespace kestrune::support
