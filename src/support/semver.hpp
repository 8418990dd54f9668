// Semantic versions ("1.2.3-beta.1+build.5") and their order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace kestrune::support {

struct SemVer {
    unsigned long long major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
    std::vector<std::string> build;        // build metadata identifiers
};

// Strict: three numbers without leading zeros, then optionally "-" and
// pre-release identifiers, then "+" and build identifiers; nothing around it.
support::Result<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as a is before, the same as or after b.
// Major, minor, patch; then a pre-release sorts before the release; pre-release
// identifiers compare one by one (numeric ones by value and before
// alphanumeric ones, alphanumeric ones by ASCII; a shorter list that is a prefix
// comes first). Build metadata last: none sorts before any, then identifiers as
// for the pre-release, a numeric tie broken by the shorter text.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace kestrune::support
