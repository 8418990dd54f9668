// Whether a new document is on its way in a window's webview, from the copy
// of its committed URL that the webview's navigation events keep.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

support::Result<bool> WinPlatform::webview_loading(const std::string& label) {
    std::lock_guard lock(committed_mutex_);
    const auto found = committed_.find(label);
    if (found == committed_.end()) return support::fail("no window labelled \"" + label + "\"");
    return found->second.provisional;
}

}  // namespace kestrune::windows
