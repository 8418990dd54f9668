// The per-session mutex that makes this start the running instance.
#pragma once

#include "windows/handles.hpp"

namespace kestrune::windows {

struct SingleInstance {
    // Held for the process's life ("Local\" + the identifier): the session's
    // other starts find it taken and hand their arguments over.
    UniqueHandle mutex;
};

}  // namespace kestrune::windows

namespace kestrune::windows {

// The class of the message-only window; a second start finds the running
// instance's window by it and by its title, the identifier.
inline constexpr const wchar_t* message_window_class = L"KestruneMessageWindow";

}  // namespace kestrune::windows
