#include "linux/gtk/main_thread.hpp"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace kestrune::gtk {

namespace {

std::atomic<std::thread::id> main_thread_id{};

struct Posted {
    std::function<void()> run;
    std::function<void()> dropped;
    bool done = false;  // ran, or was dropped
};

// The sources posted and not yet run; each holds a reference of ours.
std::mutex pending_mutex;
std::set<GSource*> pending;
bool loop_ended = false;

gboolean run_posted(gpointer data) {
    auto* posted = static_cast<Posted*>(data);
    if (GSource* source = g_main_current_source()) {
        std::lock_guard lock(pending_mutex);
        if (pending.erase(source) != 0) g_source_unref(source);
    }
    posted->done = true;
    posted->run();
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
    auto* posted = static_cast<Posted*>(data);
    if (!posted->done) posted->dropped();
    delete posted;
}

}  // namespace

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool is_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

bool post_or_drop(std::function<void()> run, std::function<void()> dropped) {
    std::lock_guard lock(pending_mutex);
    if (loop_ended) return false;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_posted, new Posted{std::move(run), std::move(dropped)}, free_posted);
    pending.insert(source);  // our reference, given up when it runs or is dropped
    (void)g_source_attach(source, nullptr);
    // Attaching wakes the default context's loop, wherever it waits.
    return true;
}

void mark_main_loop_ended() {
    std::set<GSource*> left;
    {
        std::lock_guard lock(pending_mutex);
        loop_ended = true;
        left.swap(pending);
    }
    // Destroying a source that never ran calls its `dropped`: the waiting worker gets the failure.
    for (GSource* source : left) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

bool main_loop_ended() {
    std::lock_guard lock(pending_mutex);
    return loop_ended;
}

}  // namespace kestrune::gtk
