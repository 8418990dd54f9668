/*
 * Makes identifiers as lower-case hex text from 16-byte arrays. The random ones draw their bytes
 * from std::random_device, while name_uuid computes them from its two inputs, so equal inputs give
 * equal ids. Both UUID makers stamp their bytes with mark_uuid before hex writes them with dashes.
 */
#include "ids.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace kestrune::devservice {
namespace {

std::string hex(const std::array<std::uint8_t, 16>& bytes, bool dashed) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the UUID groups of 8-4-4-4-12 digits.
        if (dashed && (i == 4 || i == 6 || i == 8 || i == 10)) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

std::array<std::uint8_t, 16> random_bytes() {
    static thread_local std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    return bytes;
}

// Overwrites the high half of byte 6 with the version and the top two bits of byte 8 with binary
// 10, the UUID variant. With version 4, 0xab in byte 6 becomes 0x4b.
void mark_uuid(std::array<std::uint8_t, 16>& bytes, std::uint8_t version) {
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | (version << 4));
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
}

}  // namespace

std::string random_token() { return hex(random_bytes(), false) + hex(random_bytes(), false); }

std::string random_uuid() {
    auto bytes = random_bytes();
    mark_uuid(bytes, 4);
    return hex(bytes, true);
}

std::string name_uuid(std::string_view kind, std::string_view name) {
    // Two FNV-1a 64-bit hashes with different seeds; stable, not secret.
    std::uint64_t a = 0xcbf29ce484222325ULL;
    std::uint64_t b = 0x84222325cbf29ce4ULL;
    const auto feed = [&](std::string_view text) {
        for (const unsigned char c : text) {
            a = (a ^ c) * 0x100000001b3ULL;
            b = (b ^ c) * 0x100000001b3ULL;
        }
    };
    feed(kind);
    // The separator keeps ("ab", "c") and ("a", "bc") from feeding the same bytes.
    feed("\n");
    feed(name);
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(a >> (8 * i));
        bytes[8 + i] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    mark_uuid(bytes, 8);
    return hex(bytes, true);
}

}  // namespace kestrune::devservice
