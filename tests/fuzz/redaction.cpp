// The masking of credential-like values in the log's panic lines. Whatever the
// message, no key in the result is followed by an unmasked value, and
// well-formed UTF-8 stays well-formed.
#include <array>
#include <optional>
#include <string>

#include "app/panic.hpp"
#include "app/redact.hpp"
#include "fuzz_check.hpp"
#include "support/text.hpp"

using namespace kestrune;

namespace {

constexpr std::array<std::string_view, 5> keys = {"code=", "token", "bearer", "secret", "password"};

bool separator(char c) { return c == ' ' || c == '"' || c == '\'' || c == ':' || c == '='; }

// White space, a double quote, an ampersand, an apostrophe or a comma: what
// ends a value. A byte that is not part of well-formed UTF-8 is no character,
// so it is none of them.
bool ends_value(std::string_view text, std::size_t pos) {
    std::size_t length = 0;
    const char32_t c = support::decode_utf8_at(text, pos, length);
    if (length == 1 && c >= 0x80) return false;
    return support::is_unicode_space(c) || c == '"' || c == '&' || c == '\'' || c == ',';
}

// After each key and its separators comes either a whole value's mask or
// nothing to mask: the end, or a character that ends a value.
bool no_value_left(std::string_view masked) {
    constexpr std::string_view mask = "\u2026";
    const std::string lower = support::ascii_lower(masked);
    for (const auto key : keys) {
        for (auto at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
            std::size_t pos = at + key.size();
            while (pos < masked.size() && separator(masked[pos])) ++pos;
            if (masked.substr(pos).starts_with(mask)) pos += mask.size();
            if (pos < masked.size() && !ends_value(masked, pos)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const std::string masked = app::redact_panic_message(text);
    FUZZ_CHECK(no_value_left(masked));
    const std::string line = app::panic_log_message("main", "src/app/x.cpp:1", text);
    if (support::is_valid_utf8(text)) {
        FUZZ_CHECK(support::is_valid_utf8(masked));
        FUZZ_CHECK(support::is_valid_utf8(line));
    }
    return 0;
}
