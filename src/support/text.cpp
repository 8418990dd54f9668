#include "support/text.hpp"

#include <cstdio>
#include <cstring>

namespace kestrune::support {

std::string escape_for_list(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t length = 0;
        const char32_t cp = decode_utf8_at(text, pos, length);
        // Multi-byte sequences never match a case: only their code point is looked at.
        const char c = length == 1 ? text[pos] : '\x01';
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                // C0, DEL and C1 (U+0080 to U+009F, two bytes in UTF-8) are escaped;
                // a malformed byte is kept as it is.
                if (cp < 0x20 || cp == 0x7f || (length == 2 && cp >= 0x80 && cp <= 0x9f)) {
                    char escaped[12];
                    (void)std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(cp));
                    out += escaped;
                } else {
                    out.append(text.substr(pos, length));
                }
        }
        pos += length;
    }
    return out;
}

std::string list_notation(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ", ";
        out += '"';
        out += escape_for_list(items[i]);
        out += '"';
    }
    out += ']';
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace kestrune::support

namespace kestrune::support {

char32_t decode_utf8_at(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t need = 0;
    char32_t cp = 0;
    // ASCII, and a byte no sequence starts with, read as themselves.
    const bool starts_sequence = (lead & 0xE0) == 0xC0 || (lead & 0xF0) == 0xE0 || (lead & 0xF8) == 0xF0;
    if (!starts_sequence) {
        length = 1;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        need = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2;
        cp = lead & 0x0F;
    } else {
        need = 3;
        cp = lead & 0x07;
    }
    if (pos + need >= text.size()) {
        length = 1;
        return lead;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            length = 1;
            return lead;
        }
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        length = 1;
        return lead;
    }
    length = need + 1;
    return cp;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t length = 0;
        const char32_t cp = decode_utf8_at(text, pos, length);
        if (length == 1 && cp >= 0x80) return false;
        pos += length;
    }
    return true;
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string first_code_points(std::string_view text, std::size_t limit) {
    std::size_t pos = 0;
    for (std::size_t count = 0; count < limit && pos < text.size(); ++count) {
        std::size_t length = 0;
        (void)decode_utf8_at(text, pos, length);
        pos += length;
    }
    return std::string(text.substr(0, pos));
}

}  // namespace kestrune::support
