// Quoting arguments into one command line.
#include "windows/command_line_quoting.hpp"

namespace kestrune::windows {

namespace {

void append_argument(std::wstring& out, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        out += arg;
        return;
    }
    out.push_back(L'"');
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    // Before the closing quote, every backslash is doubled.
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
}

}  // namespace

std::wstring quote_command_line(const std::vector<std::wstring>& args) {
    std::wstring out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i == 0) {
            out.push_back(L'"');
            out += args[0];
            out.push_back(L'"');
            continue;
        }
        out.push_back(L' ');
        append_argument(out, args[i]);
    }
    return out;
}

}  // namespace kestrune::windows
