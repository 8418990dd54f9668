// One top-level window of the shell and what it keeps (main thread only).
#pragma once

namespace kestrune::windows {

struct WindowRecord {};

}  // namespace kestrune::windows
