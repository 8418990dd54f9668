// What thread_windows.cpp offers beyond thread.hpp, for Windows code and tests.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrune::support {

// The process name ps would show for an executable's path: its file name
// without ".exe", at most 15 bytes (and at most size - 1) of UTF-8, cut
// between characters, into out. Async-signal-safe. False when nothing is left.
bool executable_process_name(std::wstring_view path, char* out, std::size_t size);

}  // namespace kestrune::support
