#pragma once

#include <string>
#include <string_view>

namespace kestrune::app {

// Masks the values that follow credential-like keys ("code=", "token",
// "bearer", "secret", "password", any letter case) with "…".
std::string redact_panic_message(std::string_view text);

}  // namespace kestrune::app
