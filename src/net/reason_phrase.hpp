// The standard reason phrases of HTTP status codes.
#pragma once

#include <string>
#include <string_view>

namespace kestrune::net {

// "Service Unavailable" for 503; empty for a code without a registered phrase.
std::string_view reason_phrase(int status);

// The code, a space and its reason phrase ("404 Not Found"); the bare code
// when it has no phrase.
std::string status_text(int status);

}  // namespace kestrune::net
