#include "windows/main_thread.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace kestrune::windows {

namespace {

struct Posted {
    std::function<void()> run;
    std::function<void()> dropped;
};

std::atomic<std::thread::id> main_thread_id{};

// The work posted and not yet run, by the number its message carries.
std::mutex pending_mutex;
std::map<std::uint64_t, Posted> pending;
std::uint64_t next_id = 1;
HWND target = nullptr;
bool loop_ended = false;

}  // namespace

void mark_main_thread(HWND window) {
    main_thread_id.store(std::this_thread::get_id());
    std::lock_guard lock(pending_mutex);
    target = window;
}

bool is_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void run_posted(WPARAM id) {
    Posted posted;
    {
        std::lock_guard lock(pending_mutex);
        const auto found = pending.find(static_cast<std::uint64_t>(id));
        if (found == pending.end()) return;
        posted = std::move(found->second);
        pending.erase(found);
    }
    posted.run();
}

bool post_or_drop(std::function<void()> run, std::function<void()> dropped) {
    std::lock_guard lock(pending_mutex);
    if (loop_ended || target == nullptr) return false;
    const std::uint64_t id = next_id++;
    // The queue keeps the message until the loop reads it, even before the loop runs.
    if (::PostMessageW(target, run_posted_message, static_cast<WPARAM>(id), 0) == 0) return false;
    pending.emplace(id, Posted{std::move(run), std::move(dropped)});
    return true;
}

void mark_main_loop_ended() {
    std::map<std::uint64_t, Posted> left;
    {
        std::lock_guard lock(pending_mutex);
        loop_ended = true;
        left.swap(pending);
    }
    // Work that never ran gives the waiting worker its failure.
    for (auto& [id, posted] : left) posted.dropped();
}

bool main_loop_ended() {
    std::lock_guard lock(pending_mutex);
    return loop_ended;
}

}  // namespace kestrune::windows
