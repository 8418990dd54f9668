#include "windows/registry_values.hpp"

namespace kestrune::windows {

namespace {

std::wstring quoted_program(const std::filesystem::path& program) { return L"\"" + program.wstring() + L"\""; }

}  // namespace

std::wstring command_line_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped; elsewhere they stand as they are.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');  // before the closing quote
    out.push_back(L'"');
    return out;
}

std::wstring launch_command(const std::filesystem::path& program, const std::vector<std::wstring>& arguments) {
    std::wstring command = quoted_program(program);
    for (const auto& argument : arguments) command += L" " + command_line_argument(argument);
    return command;
}

std::wstring launch_value_name(std::wstring_view product_name) {
    return product_name.empty() ? std::wstring(L"Kestrune") : std::wstring(product_name);
}

Approval approval_of(const std::optional<std::vector<std::uint8_t>>& value) {
    if (!value || value->empty()) return Approval::Absent;
    return ((*value)[0] & 0x01) != 0 ? Approval::Disabled : Approval::Enabled;
}

std::vector<std::uint8_t> approval_enabled_value() {
    std::vector<std::uint8_t> value(12, 0);
    value[0] = 0x02;
    return value;
}

SchemeValues scheme_values(const std::filesystem::path& program, std::wstring_view product_name) {
    return SchemeValues{
        .description = L"URL:" + launch_value_name(product_name),
        .icon = quoted_program(program) + L",0",
        .open_command = quoted_program(program) + L" \"%1\"",
    };
}

}  // namespace kestrune::windows
