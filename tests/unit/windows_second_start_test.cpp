// A second start's hand-over to the running instance: its working directory
// and arguments survive the trip exactly, and anything a second start would
// not send is refused.
#include <gtest/gtest.h>

#include "windows/second_start.hpp"

namespace kestrune::windows {
namespace {

using namespace std::string_literals;

TEST(WindowsSecondStart, ArgumentsAndDirectoryComeBackAsSent) {
    const SecondStart cases[] = {
        {{"C:\\Program Files\\Kestrune\\kestrune.exe"}, "C:\\Users\\Ana"},
        {{"kestrune.exe", "kestrune://auth/callback?code=1&state=2", "--show-timer"}, "D:\\"},
        {{"kestrune.exe", "", "with space", "quote\"inside", "back\\slash\\"}, ""},
        {{"kestrune.exe", "Zoë — 日本語 🕒"}, "C:\\Users\\Zoë"},
        {{}, "C:\\"},
    };
    for (const auto& start : cases) {
        const std::string bytes = encode_second_start(start);
        const auto decoded = decode_second_start(bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(*decoded, start);
    }
}

TEST(WindowsSecondStart, TheBytesAreTheDirectoryThenEachArgumentEndedByNul) {
    EXPECT_EQ(encode_second_start({{"a.exe", "b c"}, "C:\\w"}), "C:\\w\0a.exe\0b c\0"s);
    const auto decoded = decode_second_start("dir\0one\0\0"s);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->cwd, "dir");
    EXPECT_EQ(decoded->argv, (std::vector<std::string>{"one", ""}));
}

TEST(WindowsSecondStart, WhatNoSecondStartSendsIsRefused) {
    for (const std::string& bytes : {""s, "dir"s, "dir\0arg"s, "dir\0\xff\xfe\0"s, "\xc3\0"s})
        EXPECT_FALSE(decode_second_start(bytes)) << testing::PrintToString(bytes);
}

}  // namespace
}  // namespace kestrune::windows
