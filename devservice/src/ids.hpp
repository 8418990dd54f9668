// Identifiers the dev service hands out.
#pragma once

#include <string>
#include <string_view>

namespace kestrune::devservice {

// 64 lower-case hex digits from the system's random source.
std::string random_token();

// A random UUID (version 4) in lower case.
std::string random_uuid();

// A stable UUID-shaped id for a name (the same email always gets the same user id).
std::string name_uuid(std::string_view kind, std::string_view name);

}  // namespace kestrune::devservice
