#include "support/semver.hpp"

#include <algorithm>
#include <charconv>

namespace kestrune::support {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

support::Result<unsigned long long> parse_number(std::string_view text, std::string_view what) {
    if (!all_digits(text)) return support::fail("the " + std::string(what) + " version is not a number");
    if (text.size() > 1 && text.front() == '0')
        return support::fail("the " + std::string(what) + " version has a leading zero");
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return support::fail("the " + std::string(what) + " version is too large");
    return value;
}

support::Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
    std::vector<std::string> out;
    const std::string_view what = pre_release ? "pre-release" : "build metadata";
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty()) return support::fail("an empty " + std::string(what) + " identifier");
        if (!std::all_of(part.begin(), part.end(), is_identifier_char))
            return support::fail("a " + std::string(what) + " identifier with a character other than [0-9A-Za-z-]");
        if (pre_release && part.size() > 1 && part.front() == '0' && all_digits(part))
            return support::fail("a numeric pre-release identifier with a leading zero");
        out.emplace_back(part);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

int sign(int value) { return (value > 0) - (value < 0); }

template <typename T>
int three_way(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Numeric identifiers by value (leading zeros allowed in build metadata, the
// shorter text first on a tie), before alphanumeric ones, which compare by ASCII.
int compare_identifier(const std::string& a, const std::string& b) {
    const bool a_num = all_digits(a), b_num = all_digits(b);
    if (a_num && b_num) {
        const auto a_digits = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
        const auto b_digits = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
        if (a_digits.size() != b_digits.size()) return three_way(a_digits.size(), b_digits.size());
        if (const int c = sign(a_digits.compare(b_digits)); c != 0) return c;
        return three_way(a.size(), b.size());
    }
    if (a_num != b_num) return a_num ? -1 : 1;
    return sign(a.compare(b));
}

int compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (const int c = compare_identifier(a[i], b[i]); c != 0) return c;
    return three_way(a.size(), b.size());
}

}  // namespace

support::Result<SemVer> parse_semver(std::string_view text) {
    const auto invalid = [&](const std::string& why) {
        return support::fail("invalid semantic version \"" + std::string(text.substr(0, 64)) + "\" (" + why + ")");
    };
    SemVer v;
    std::string_view rest = text;
    const auto plus = rest.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(rest.substr(plus + 1), false);
        if (!build) return invalid(build.error());
        v.build = std::move(*build);
        rest = rest.substr(0, plus);
    }
    const auto dash = rest.find('-');
    if (dash != std::string_view::npos) {
        auto pre = parse_identifiers(rest.substr(dash + 1), true);
        if (!pre) return invalid(pre.error());
        v.pre_release = std::move(*pre);
        rest = rest.substr(0, dash);
    }
    const auto first = rest.find('.');
    const auto second = first == std::string_view::npos ? first : rest.find('.', first + 1);
    if (second == std::string_view::npos || rest.find('.', second + 1) != std::string_view::npos)
        return invalid("expected major.minor.patch");
    const auto major = parse_number(rest.substr(0, first), "major");
    const auto minor = parse_number(rest.substr(first + 1, second - first - 1), "minor");
    const auto patch = parse_number(rest.substr(second + 1), "patch");
    for (const auto* part : {&major, &minor, &patch})
        if (!*part) return invalid(part->error());
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return three_way(a.major, b.major);
    if (a.minor != b.minor) return three_way(a.minor, b.minor);
    if (a.patch != b.patch) return three_way(a.patch, b.patch);
    if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
    if (const int c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
    if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
    return compare_identifiers(a.build, b.build);
}

}  // namespace kestrune::support
