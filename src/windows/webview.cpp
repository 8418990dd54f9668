// Each window's webview: its URL, navigation, scripts, the offline page and zoom.
// This build has no web view: each window shows a line saying so (see
// no_pages_notice.hpp) and every operation on its pages fails with that line.
#include "windows/no_pages_notice.hpp"
#include "windows/top_windows.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

// The window's own failure first (no such window), then the missing web view.
support::Status no_pages(WinPlatform& platform, const std::string& label) {
    if (!platform.has_window(label)) return support::fail("no window labelled \"" + label + "\"");
    return support::fail(std::string(no_pages_text));
}

}  // namespace

support::Result<std::string> WinPlatform::webview_url(const std::string& label) {
    if (const auto status = no_pages(*this, label); !status) return support::fail(status.error());
    return support::fail(std::string(no_pages_text));
}

std::uint64_t WinPlatform::wait_url_change(std::uint64_t seen, std::optional<std::chrono::milliseconds> timeout) {
    // No page ever commits a URL here: the count changes only if a web view
    // records one; the caller sleeps until then or until its time-out.
    std::unique_lock lock(committed_mutex_);
    const auto changed = [&] { return url_changes_ != seen; };
    if (timeout)
        url_changed_.wait_for(lock, *timeout, changed);
    else
        url_changed_.wait(lock, changed);
    return url_changes_;
}

support::Status WinPlatform::navigate(const std::string& label, const std::string& url) {
    (void)url;
    return no_pages(*this, label);
}

support::Status WinPlatform::eval_script(const std::string& label, const std::string& script) {
    (void)script;
    return no_pages(*this, label);
}

support::Status WinPlatform::show_offline_page(const std::string& label, const std::string& html) {
    (void)html;
    return no_pages(*this, label);
}

support::Status WinPlatform::set_zoom(const std::string& label, double factor) {
    (void)factor;
    return no_pages(*this, label);
}

}  // namespace kestrune::windows
