// The standard reason phrases of HTTP status codes.
#pragma once

#include <string>
#include <string_view>

namespace kestrune::net {

// "Service Unavailable" for 503; empty for a code without a registered phrase.
std::string_view reason_phrase(int status);

// What a code without a registered phrase is written with.
inline constexpr std::string_view unknown_status_phrase = "<unknown status code>";

// The code, a space and its reason phrase ("404 Not Found"); for a code
// without a phrase, "<unknown status code>" in its place ("599 <unknown status code>").
std::string status_text(int status);

}  // namespace kestrune::net
