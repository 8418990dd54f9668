// The rule a one-time sign-in code must follow, whichever way it arrives.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrune::signin {

inline constexpr std::size_t max_code_length = 128;

// 1 to 128 bytes, each an ASCII hexadecimal digit.
bool is_plain_code(std::string_view code);

}  // namespace kestrune::signin
