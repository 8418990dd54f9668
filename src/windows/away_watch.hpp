// Time away from the desk: input, session lock and sleep.
#pragma once

namespace kestrune::windows {

struct SessionWatch {};

}  // namespace kestrune::windows
