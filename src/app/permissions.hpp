// The page-permission check for the shell's own page API.
#pragma once

#include <string_view>

#include "app/config.hpp"

namespace kestrune::app {

// True when `pattern` matches `text`; "*" matches any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

// May the page at `url`, shown in the window `label`, call `operation`?
bool page_operation_allowed(const PagePermissions& permissions, std::string_view label, std::string_view url,
                            std::string_view operation);

}  // namespace kestrune::app
