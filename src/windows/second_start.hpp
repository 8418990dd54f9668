// What a second start hands the running instance through WM_COPYDATA: its
// working directory and its arguments, as UTF-8, each ended by a NUL byte
// (the directory first). Arguments from the command line never hold a NUL.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace kestrune::windows {

// COPYDATASTRUCT::dwData of a second start's hand-over ("KSSS").
inline constexpr ULONG_PTR second_start_tag = 0x4B535353;

struct SecondStart {
    std::vector<std::string> argv;
    std::string cwd;
    bool operator==(const SecondStart&) const = default;
};

std::string encode_second_start(const SecondStart& start);

// Fails on anything a second start would not send: no bytes, a last part
// without its NUL, text that is not UTF-8.
support::Result<SecondStart> decode_second_start(std::string_view bytes);

}  // namespace kestrune::windows
