// One wrapper over the URL parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.hpp"

namespace kestrune::support {

struct ParsedUrl {
    std::string scheme;  // lower case
    std::optional<std::string> host;  // after the parser's host processing (domain names lower-cased)
    std::string path;
    std::string query;     // undecoded, without "?"
    std::string fragment;  // undecoded, without "#"
};

platform::Result<ParsedUrl> parse_url(std::string_view text);

// The form-decoded pairs of a query ("+" as space, percent escapes decoded).
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query);

}  // namespace kestrune::support
