// What a page may use of the browser's own permissions (camera, microphone,
// location, notifications, the clipboard, …): nothing unless the page
// permission table names it. Each kind is asked of the table as the
// operation "permission.<kind>", for the calling window and the committed
// document's URL; a kind the shell does not know is refused.
#pragma once

#include <WebView2.h>

#include <functional>
#include <optional>
#include <string>

namespace kestrune::windows {

// "permission.camera" and the like; none for a kind this shell does not know.
std::optional<std::string> permission_operation(COREWEBVIEW2_PERMISSION_KIND kind);

// May the page ask? `allowed(operation)` is the permission table's answer for
// the calling page. ALLOW or DENY, never DEFAULT: the runtime never asks the
// user on the page's behalf.
COREWEBVIEW2_PERMISSION_STATE permission_answer(COREWEBVIEW2_PERMISSION_KIND kind,
                                                const std::function<bool(const std::string&)>& allowed);

}  // namespace kestrune::windows
