// The webview runtime's browser-arguments variable, which gains "--disable-gpu".
#pragma once

#include <optional>
#include <string>

#include "support/result.hpp"

namespace kestrune::app {

inline constexpr const char* browser_arguments_variable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
inline constexpr const char* disable_gpu_argument = "--disable-gpu";

// The variable's new value, given its current one (nullopt when unset or not text).
std::string browser_arguments_with_disable_gpu(const std::optional<std::string>& current);

// Reads the variable from the environment and writes it back with the argument.
support::Status apply_browser_arguments();

}  // namespace kestrune::app
