// The second start's hand-over, encoded and decoded.
#include "windows/second_start.hpp"

#include "support/text.hpp"

namespace kestrune::windows {

std::string encode_second_start(const SecondStart& start) {
    std::string out = start.cwd;
    out.push_back('\0');
    for (const auto& arg : start.argv) {
        out += arg;
        out.push_back('\0');
    }
    return out;
}

support::Result<SecondStart> decode_second_start(std::string_view bytes) {
    if (bytes.empty()) return support::fail("a second start's hand-over is empty");
    if (bytes.back() != '\0') return support::fail("a second start's hand-over is cut short");
    if (!support::is_valid_utf8(bytes)) return support::fail("a second start's hand-over is not UTF-8");
    SecondStart out;
    bool first = true;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        const std::size_t end = bytes.find('\0', begin);
        const std::string_view part = bytes.substr(begin, end - begin);
        if (first)
            out.cwd = part;
        else
            out.argv.emplace_back(part);
        first = false;
        begin = end + 1;
    }
    return out;
}

}  // namespace kestrune::windows
