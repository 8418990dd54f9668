// The sign-in watch's plain records, held in the state record: per window,
// the sign-in it handed to the browser, until the window shows a page off
// the identity provider's again.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace kestrune::signin {

struct SentHome {
    std::string home_url;                      // where the watch sends the window
    std::optional<std::string> browser_error;  // the browser could not be started (none: it opened)
};

struct SentHomeWindows {
    std::map<std::string, SentHome> windows;  // by window label
};

}  // namespace kestrune::signin
