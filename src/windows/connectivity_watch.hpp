// Network changes and wake-ups, reported to the connectivity handler.
#pragma once

namespace kestrune::windows {

struct ConnectivityWatch {};

}  // namespace kestrune::windows
