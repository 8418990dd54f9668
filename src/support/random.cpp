#include "support/random.hpp"

#include <sodium.h>

namespace kestrune::support {

support::Status random_bytes(std::span<std::uint8_t> out) {
    // Safe to call from several threads and more than once.
    if (sodium_init() < 0) return support::fail("the random source could not be initialised");
    randombytes_buf(out.data(), out.size());
    return {};
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kestrune::support
