// The restart's command line: the system splits it back (CommandLineToArgvW,
// the same rules as the C runtime's) into exactly the arguments quoted.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include "windows/command_line_quoting.hpp"

namespace kestrune::windows {
namespace {

std::vector<std::wstring> split_by_the_system(const std::wstring& command_line) {
    int count = 0;
    LPWSTR* parts = ::CommandLineToArgvW(command_line.c_str(), &count);
    std::vector<std::wstring> out;
    if (parts == nullptr) return out;
    for (int i = 0; i < count; ++i) out.emplace_back(parts[i]);
    ::LocalFree(parts);
    return out;
}

TEST(WindowsCommandLine, TheSystemSplitsItBackIntoTheSameArguments) {
    const std::wstring program = L"C:\\Program Files\\Kestrune\\kestrune.exe";
    const std::vector<std::vector<std::wstring>> cases = {
        {program},
        {program, L"--show-timer"},
        {program, L""},
        {program, L"two words", L"tab\there"},
        {program, L"say \"hi\""},
        {program, L"C:\\folder with space\\"},
        {program, L"trailing\\\\"},
        {program, L"a\\\\\"b"},
        {program, L"\\\"", L"\""},
        {program, L"kestrune://open?x=1&y=2"},
        {program, L"Zoë 日本語"},
        {L"C:\\plain\\kestrune.exe", L"-x", L"y"},
    };
    for (const auto& args : cases) {
        const std::wstring line = quote_command_line(args);
        EXPECT_EQ(split_by_the_system(line), args) << testing::PrintToString(std::string(line.begin(), line.end()));
    }
}

TEST(WindowsCommandLine, PlainArgumentsStayAsTheyAre) {
    EXPECT_EQ(quote_command_line({L"C:\\k.exe", L"--autostart", L"a\\b"}), L"\"C:\\k.exe\" --autostart a\\b");
    EXPECT_EQ(quote_command_line({L"C:\\k.exe", L"a b\\"}), L"\"C:\\k.exe\" \"a b\\\\\"");
}

}  // namespace
}  // namespace kestrune::windows
