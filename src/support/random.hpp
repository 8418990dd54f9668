// The system's cryptographic random source and constant-time comparison.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace kestrune::support {

// Fills `out` from the cryptographic random source.
support::Status random_bytes(std::span<std::uint8_t> out);

// Two lowercase hexadecimal digits per byte, in order.
std::string lower_hex(std::span<const std::uint8_t> bytes);

// Equal texts, compared in time that depends only on their length.
bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace kestrune::support
