/*
 * Checks the host text of a URL and brings it to one spelling, so that different ways to write an
 * address give the same string. parse_host chooses the route: a leading bracket goes through
 * parse_ipv6 and serialize_ipv6, a host of a non-special scheme gets a character check, and any
 * other is decoded, checked and lower-cased, then read as IPv4 or kept as a name. The number and
 * IPv6 parsers report bad input as an empty optional, which their callers turn into the error
 * text.
 */
#include "support/url_host.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/text.hpp"

namespace kestrune::support {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters no host may contain (opaque hosts may contain "%").
bool forbidden_host_char(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|': return true;
        default: return false;
    }
}

// Characters no domain may contain once decoded.
bool forbidden_domain_char(unsigned char c) { return forbidden_host_char(c) || c <= 0x1f || c == '%' || c == 0x7f; }

// An incomplete or malformed escape is copied unchanged; its "%" then makes parse_host refuse the
// domain.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Fills address from the left, with piece as the next index to write and p as the position in the
// text. compress holds where the pieces after a "::" begin, and these are moved to the end once
// all the text is read.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0, p = 0;
    std::optional<std::size_t> compress;
    const auto at = [&](std::size_t i) -> char { return i < in.size() ? in[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        // The "::" uses up one piece itself, so it stands for at least one zero piece.
        compress = ++piece;
    }
    while (p < in.size()) {
        if (piece == 8) return std::nullopt;
        if (in[p] == ':') {
            // With a second "::" it would be unclear how many zeros each one stands for.
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && p < in.size() && hex_digit(in[p]) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_digit(in[p]));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0) return std::nullopt;
            // These digits were read as hexadecimal; going back lets the loop below read them
            // again as decimal.
            p -= length;
            // The IPv4 address fills two pieces, so it can start at index 6 at the latest.
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (p < in.size()) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (in[p] == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!is_digit(at(p))) return std::nullopt;
                while (is_digit(at(p))) {
                    const int number = in[p] - '0';
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return std::nullopt;  // no leading zeros
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end is refused. For "1::" the second colon is still ahead
            // here, and the next round takes it as the compression.
            if (p >= in.size()) return std::nullopt;
        } else if (p < in.size()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Swaps the pieces after the "::" to the end, last one first, and leaves zeros in the gap.
        // For "1::2" compress is 2 and piece is 3, so one swap moves the 2 from index 2 to index
        // 7.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces becomes "::".
    std::size_t best_start = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        // The piece before the run has already written its colon, so one more completes the "::";
        // at index 0 both are needed. Without a run best_start is 8, which i never equals here.
        // The pieces 1, 0, 0, 2, 0, 0, 0, 3 give "[1:0:0:2::3]".
        if (i == best_start) {
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        std::string piece;
        unsigned value = address[i];
        do {
            piece.insert(piece.begin(), digits[value % 16]);
            value /= 16;
        } while (value != 0);
        out += piece;
        if (i != 7) out += ':';
    }
    return out + "]";
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    unsigned radix = 10;
    // A bare "0x" passes and counts as 0, because no digits remain to be refused. The size test
    // below leaves a lone "0" to the decimal case.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = hex_digit(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
        value = value * radix + static_cast<unsigned>(digit);
        if (value > 0xffffffffULL) value = 0x100000000ULL;  // too large either way; keep it from overflowing
    }
    return value;
}

// The result has at least one part, even for an empty host, so callers can use back() without a
// test.
std::vector<std::string_view> dot_parts(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // a trailing dot
    return parts;
}

// Whether the host's last part is a number, which makes the host an IPv4 address (or invalid).
bool ends_in_a_number(std::string_view host) {
    const auto parts = dot_parts(host);
    const std::string_view last = parts.back();
    // Digits count even when they do not parse, like "09" with its octal prefix. parse_ipv4 then
    // refuses the host, which would otherwise pass as a name.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
    return parse_ipv4_number(last).has_value();
}

support::Result<std::string> parse_ipv4(std::string_view host) {
    const auto parts = dot_parts(host);
    if (parts.size() > 4) return support::fail("not a URL (invalid IPv4 address)");
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) return support::fail("not a URL (invalid IPv4 address)");
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return support::fail("not a URL (invalid IPv4 address)");
    // The last number fills all the bytes the others leave free: its limit is 256 with four parts,
    // 1 << 24 with two and 1 << 32 with one.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
        return support::fail("not a URL (invalid IPv4 address)");
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 0xff) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

}  // namespace

support::Result<std::string> parse_host(std::string_view input, bool special) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']')) return support::fail("not a URL (invalid IPv6 address)");
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return support::fail("not a URL (invalid IPv6 address)");
        return serialize_ipv6(*address);
    }
    if (!special) {
        // An opaque host is neither decoded nor lower-cased, so "A" and "%41" remain different
        // hosts.
        for (const char c : input)
            if (forbidden_host_char(static_cast<unsigned char>(c))) return support::fail("not a URL (invalid host)");
        return std::string(input);
    }
    // Decoding has to come before the checks: "a%2Fb" is refused for its slash, and "%3127.0.0.1"
    // is recognised as 127.0.0.1.
    std::string domain = percent_decode(input);
    if (!is_valid_utf8(domain)) return support::fail("not a URL (invalid host)");
    for (char& c : domain) {
        if (forbidden_domain_char(static_cast<unsigned char>(c))) return support::fail("not a URL (invalid host)");
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (domain.empty()) return support::fail("not a URL (empty host)");
    // From here the host must be a valid IPv4 address: "example.1" fails and is not kept as a
    // name.
    if (ends_in_a_number(domain)) return parse_ipv4(domain);
    return domain;
}

}  // namespace kestrune::support
