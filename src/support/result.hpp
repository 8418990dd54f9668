// The result type every fallible operation returns: a value, or the failure's
// text (the message the user or the log sees, or the platform's error description).
#pragma once

#include <expected>
#include <string>

namespace kestrune::support {

template <typename T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace kestrune::support
