// The sign-in watch's plain records, held in the state record: per window,
// the trip home the watch sent it on at its last hand-off.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace kestrune::signin {

struct SentHome {
    std::string home_url;                      // where the watch sent the window
    std::string from_url;                      // the provider's page it was on then
    bool loading = true;                       // that navigation is still under way
    std::optional<std::string> browser_error;  // the browser could not be started (none: it opened)
};

struct SentHomeWindows {
    std::map<std::string, SentHome> windows;  // by window label
};

}  // namespace kestrune::signin
