// Text the runtime hands out (CoTaskMemAlloc'd UTF-16), taken as UTF-8 and freed.
#pragma once

#include <objbase.h>

#include <string>

#include "support/utf16_windows.hpp"

namespace kestrune::windows {

inline std::string take_co_text(LPWSTR text) {
    if (text == nullptr) return {};
    std::string out = support::wide_to_utf8(text);
    ::CoTaskMemFree(text);
    return out;
}

}  // namespace kestrune::windows
