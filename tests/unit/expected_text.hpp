// The error text of a result, or "" for a success (GCC 12 has no error_or).
#pragma once

#include <expected>
#include <string>

namespace kestrune::test {

template <typename T>
std::string error_text(const std::expected<T, std::string>& result) {
    return result ? std::string() : result.error();
}

}  // namespace kestrune::test
