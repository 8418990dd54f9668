// How the pages' own timers run while their window is hidden or minimized.
#pragma once

#include <webkit2/webkit2.h>

namespace kestrune::gtk {

// Lets WebKit stretch the timers of a hidden page the longer it stays hidden
// (from once a second up to once in 20 s for each page that has it, 40 s with
// both windows' pages), as browsers do with background tabs; a page that is
// shown again runs its timers at their own pace at once.
// Does nothing on a WebKit that has no such feature.
void stretch_hidden_page_timers(WebKitSettings* settings);

}  // namespace kestrune::gtk
