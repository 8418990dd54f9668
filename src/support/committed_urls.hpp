// The committed URL of every webview, by window label, kept by the backend
// from its load notifications on the main thread and read from any thread
// without a round trip to it (the page watch reads it at every change). A
// count raised at every change of a URL lets watchers sleep until one comes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "support/committed_url.hpp"
#include "support/result.hpp"

namespace kestrune::support {

class CommittedUrls {
public:
    // Applies `change` to the webview's record (made when missing) under the
    // lock; wakes the waiters when its URL changed.
    void change(const std::string& label, const std::function<void(CommittedUrl&)>& change);
    // The webview is gone: its record goes, and the waiters wake.
    void forget(const std::string& label);

    // The URL of the document the webview shows; fails for a label without a
    // record or a webview with no page yet.
    Result<std::string> url(const std::string& label) const;
    // Whether a new document is on its way (a load that has not committed yet).
    Result<bool> loading(const std::string& label) const;

    // Blocks until the count differs from `seen` or `timeout` has passed;
    // returns the count then.
    std::uint64_t wait_change(std::uint64_t seen, std::optional<std::chrono::milliseconds> timeout);

private:
    mutable std::mutex mutex_;
    std::map<std::string, CommittedUrl> urls_;
    std::uint64_t changes_ = 0;  // raised at every change of a URL, under mutex_
    std::condition_variable changed_;
};

}  // namespace kestrune::support
