// The per-session mutex that makes this start the running instance.
#pragma once

namespace kestrune::windows {

struct SingleInstance {};

}  // namespace kestrune::windows
