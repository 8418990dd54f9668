// A command line for CreateProcessW that CommandLineToArgvW (and the C
// runtime) split back into exactly the arguments given.
#pragma once

#include <string>
#include <vector>

namespace kestrune::windows {

// The first argument is the program's path: quoted whole, never escaped
// (the system reads it up to the next quote). Each other argument is left
// as it is when it needs nothing, otherwise quoted, with the backslashes
// before a quote, and at the end, doubled and each quote escaped.
std::wstring quote_command_line(const std::vector<std::wstring>& args);

}  // namespace kestrune::windows
