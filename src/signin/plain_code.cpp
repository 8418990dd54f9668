/*
 * Checks a sign-in code byte by byte against a length limit and the hexadecimal digits of either
 * case.
 */
#include "signin/plain_code.hpp"

namespace kestrune::signin {

bool is_plain_code(std::string_view code) {
    if (code.empty() || code.size() > max_code_length) return false;
    for (const char c : code) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace kestrune::signin
