/*
 * Copies a message while putting an ellipsis in place of the values that follow credential-like
 * keys. Each round finds the key that ends first, copies the text up to its value, skips the value
 * and carries on with the remainder, so several keys in one message are handled.
 */
#include "app/redact.hpp"

#include <array>

#include "support/text.hpp"

namespace kestrune::app {

namespace {

constexpr std::array<std::string_view, 5> masking_keys = {"code=", "token", "bearer", "secret", "password"};

bool is_separator(char c) { return c == ' ' || c == '"' || c == '\'' || c == ':' || c == '='; }

// A byte outside well-formed UTF-8 (read as itself, length 1) is no character,
// so it is not white space either: it stays part of the value.
bool ends_value(char32_t c, std::size_t length) {
    if (length == 1 && c >= 0x80) return false;
    return support::is_unicode_space(c) || c == '"' || c == '&' || c == '\'' || c == ',';
}

}  // namespace

std::string redact_panic_message(std::string_view text) {
    std::string out;
    std::string_view rest = text;
    for (;;) {
        // Lowering only ASCII letters keeps every byte in place, so offsets found in the copy hold
        // for the original.
        const std::string lower = support::ascii_lower(rest);
        std::size_t end = std::string_view::npos;
        for (const auto key : masking_keys) {
            const auto at = lower.find(key);
            if (at != std::string::npos && at + key.size() < end) end = at + key.size();
        }
        if (end == std::string_view::npos) {
            out.append(rest);
            return out;
        }
        while (end < rest.size() && is_separator(rest[end])) ++end;
        // "token: abc&code=12" copies "token: ", drops "abc", then goes on at "&code=12", giving
        // "token: …&code=…".
        out.append(rest.substr(0, end));

        std::size_t value_end = end;
        while (value_end < rest.size()) {
            std::size_t length = 0;
            const char32_t c = support::decode_utf8_at(rest, value_end, length);
            if (ends_value(c, length)) break;
            value_end += length;
        }
        if (value_end > end) out += "\u2026";
        rest.remove_prefix(value_end);
    }
}

}  // namespace kestrune::app
