// Small text helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::support {

// The list notation of the log: ["a", "b"] with quotes, backslashes and
// control characters escaped inside each element.
std::string list_notation(const std::vector<std::string>& items);

// Escapes one element as list_notation does, without the quotes.
std::string escape_for_list(std::string_view text);

std::string ascii_lower(std::string_view text);

// The system's text for an errno value, safe to call from any thread
// (strerror may share one buffer between threads). Per OS, in libc_posix.cpp
// and libc_windows.cpp.
std::string errno_text(int error);

}  // namespace kestrune::support

namespace kestrune::support {

// True when text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Decodes the code point at text[pos]; a malformed byte reads as itself with length 1.
char32_t decode_utf8_at(std::string_view text, std::size_t pos, std::size_t& length);

// Unicode White_Space.
bool is_unicode_space(char32_t c);

// The first `limit` code points of text.
std::string first_code_points(std::string_view text, std::size_t limit);

}  // namespace kestrune::support
