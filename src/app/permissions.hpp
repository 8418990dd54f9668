// The page-permission check for the shell's own page API.
#pragma once

#include <string_view>

#include "app/config.hpp"

namespace kestrune::app {

// True when `pattern` matches `text`; "*" matches any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

// May the page at `url`, shown in the window `label`, call `operation`? The
// URL patterns are matched against the URL as the URL parser writes it back
// (host lower-cased, default port and user info dropped); an unreadable URL
// gets nothing.
bool page_operation_allowed(const PagePermissions& permissions, std::string_view label, std::string_view url,
                            std::string_view operation);

}  // namespace kestrune::app
