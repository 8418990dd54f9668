/*
 * Escapes one argument of a command line in a single pass over its bytes.
 */
#include "support/desktop_entry.hpp"

namespace kestrune::support {

namespace {

constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

std::string desktop_exec_argument(std::string_view argument) {
    // An empty argument needs quotes to exist at all. '%' alone needs none: 50% becomes 50%%.
    const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    std::string out;
    if (quote) out += '"';
    for (const char c : argument) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

}  // namespace kestrune::support
