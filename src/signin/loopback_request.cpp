/*
 * Turns the raw bytes of a browser's request into a state and a code, judges the pair, and builds
 * the HTTP answer. Parsing first rewrites the bytes as valid UTF-8, then narrows them step by
 * step: the first line, its second piece as the target, the text after the first '?', and the
 * key=value parts between '&'. The functions share no state and touch no socket; the verdict
 * reaches the answer only as a bool.
 */
#include "signin/loopback_request.hpp"

#include <vector>

#include "signin/plain_code.hpp"
#include "support/random.hpp"
#include "support/text.hpp"

namespace kestrune::signin {

namespace {

// One to four bytes by size: 7, 11 and 16 payload bits set the three limits. U+FFFD takes the
// three-byte branch and becomes EF BF BD.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The request line: up to the first line feed, without a carriage return right before it.
std::string_view request_line(std::string_view text) {
    const auto end = text.find('\n');
    // Without a line feed the whole text counts as the line, so a request that was cut short is
    // still read.
    if (end == std::string_view::npos) return text;
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The pieces of a line split at runs of Unicode white space; only the first two are needed.
std::vector<std::string_view> first_two_pieces(std::string_view line) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0, start = std::string_view::npos;
    while (pos < line.size() && pieces.size() < 2) {
        std::size_t length = 0;
        const char32_t c = support::decode_utf8_at(line, pos, length);
        if (support::is_unicode_space(c)) {
            // After the first space of a run `start` is npos, so the rest of the run adds no empty
            // piece.
            if (start != std::string_view::npos) pieces.push_back(line.substr(start, pos - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = pos;
        }
        pos += length;
    }
    // The line can end inside a piece: in "GET /x" no white space closes the target.
    if (start != std::string_view::npos && pieces.size() < 2) pieces.push_back(line.substr(start));
    return pieces;
}

}  // namespace

LoopbackRequest parse_loopback_request(std::string_view received) {
    // Invalid UTF-8 becomes U+FFFD before anything is read, as in the text a browser's bytes decode to.
    std::string text;
    text.reserve(received.size());
    for (std::size_t pos = 0; pos < received.size();) {
        std::size_t length = 0;
        const char32_t c = support::decode_utf8_at(received, pos, length);
        // A valid non-ASCII sequence has at least two bytes, so length 1 on a byte from 0x80 up
        // marks a malformed one.
        const bool malformed = length == 1 && static_cast<unsigned char>(received[pos]) >= 0x80;
        append_utf8(text, malformed ? U'\uFFFD' : c);
        pos += length;
    }

    // The views from here on point into `text`; the request's strings are copies and outlive it.
    const auto pieces = first_two_pieces(request_line(text));
    const std::string_view target = pieces.size() > 1 ? pieces[1] : std::string_view{};
    const auto question = target.find('?');
    std::string_view query = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);

    LoopbackRequest request;
    for (;;) {
        const auto amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        // A part without '=' is ignored. The split is at the first '=', so "code=a=b" gives the
        // value "a=b".
        if (const auto eq = part.find('='); eq != std::string_view::npos) {
            const auto key = part.substr(0, eq);
            const auto value = part.substr(eq + 1);
            if (key == "state") request.state = value;
            if (key == "code") request.code = value;
        }
        // An empty query passes through once with an empty part and leaves both values empty.
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return request;
}

bool is_valid_hand_off(const LoopbackRequest& request, std::string_view expected_state) {
    const bool state_matches = support::equal_in_constant_time(request.state, expected_state);
    // A missing code is empty and fails here, even when the state matches.
    return state_matches && is_plain_code(request.code);
}

std::string loopback_answer(bool accepted) {
    const std::string_view body = accepted ? success_page : refusal_page;
    std::string answer = "HTTP/1.1 ";
    answer += accepted ? "200 OK" : "400 Bad Request";
    answer += " \r\n";
    answer += "Content-Type: text/html; charset=utf-8\r\n";
    // Content-Length counts bytes, not characters, which is what size() gives for the UTF-8 page.
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    answer += "Connection: close\r\n";
    answer += "\r\n";
    answer += body;
    return answer;
}

}  // namespace kestrune::signin
