#include "support/committed_urls.hpp"

namespace kestrune::support {

namespace {

std::string no_window_text(const std::string& label) { return "no window labelled \"" + label + "\""; }

}  // namespace

void CommittedUrls::change(const std::string& label, const std::function<void(CommittedUrl&)>& change) {
    {
        std::lock_guard lock(mutex_);
        auto& committed = urls_[label];
        const std::string before = committed.url;
        change(committed);
        if (committed.url == before) return;
        ++changes_;
    }
    changed_.notify_all();
}

void CommittedUrls::forget(const std::string& label) {
    {
        std::lock_guard lock(mutex_);
        urls_.erase(label);
        ++changes_;
    }
    changed_.notify_all();
}

Result<std::string> CommittedUrls::url(const std::string& label) const {
    std::string url;
    {
        std::lock_guard lock(mutex_);
        const auto it = urls_.find(label);
        if (it == urls_.end()) return fail(no_window_text(label));
        url = it->second.url;
    }
    if (url.empty()) return fail("the webview has no page yet");
    return url;
}

Result<bool> CommittedUrls::loading(const std::string& label) const {
    std::lock_guard lock(mutex_);
    const auto it = urls_.find(label);
    if (it == urls_.end()) return fail(no_window_text(label));
    return it->second.provisional;
}

std::uint64_t CommittedUrls::wait_change(std::uint64_t seen, std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    const auto differs = [this, seen] { return changes_ != seen; };
    if (timeout)
        changed_.wait_for(lock, *timeout, differs);
    else
        changed_.wait(lock, differs);
    return changes_;
}

}  // namespace kestrune::support
