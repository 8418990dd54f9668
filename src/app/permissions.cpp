#include "app/permissions.hpp"

#include <algorithm>

#include "support/url.hpp"

namespace kestrune::app {

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matcher with single-star backtracking.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool page_operation_allowed(const PagePermissions& permissions, std::string_view label, std::string_view url,
                            std::string_view operation) {
    const auto has = [](const std::vector<std::string>& list, std::string_view value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    if (!has(permissions.windows, label)) return false;
    if (!has(permissions.operations, operation)) return false;
    // The patterns are matched against the URL as a browser writes it.
    const auto parsed = support::parse_url(url);
    if (!parsed) return false;
    const std::string href = support::serialize_url(*parsed);
    return std::any_of(permissions.url_patterns.begin(), permissions.url_patterns.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, href); });
}

}  // namespace kestrune::app
