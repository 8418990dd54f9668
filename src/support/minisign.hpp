// Reading minisign public keys and signatures, and verifying a message or a
// file against them (libsodium: Ed25519, BLAKE2b-512 for pre-hashed signatures).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kestrune::support {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the message
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;                      // after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};  // covers signature + trusted comment
};

// Standard base64 with padding; nothing on failure.
support::Result<std::string> decode_base64(std::string_view text);

// The text of a public key file (an "untrusted comment:" line, then the key
// line) or the key line alone.
support::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// The text of a signature file: untrusted comment, signature line, trusted
// comment, global signature line.
support::Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// The key id as minisign prints it (16 upper-case hexadecimal digits).
std::string key_id_text(const MinisignKeyId& id);

// Checks the key id, the signature of the message and the global signature
// of the trusted comment.
support::Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                std::span<const std::uint8_t> message);

// The same for a file's content; pre-hashed signatures are checked while
// reading, others read the file whole.
support::Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                                     const std::filesystem::path& file);

}  // namespace kestrune::support
