// Running platform work on the GTK main thread. A call made on the main
// thread runs inline; a call from a worker is posted to the main context and
// the worker waits for its result. The main thread never waits for a worker.
#pragma once

#include <glib.h>

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace kestrune::gtk {

// Remembers the calling thread as the main thread; call once before the loop runs.
void mark_main_thread();
bool is_main_thread();

// Runs fn on the main thread and returns its result.
template <typename Fn>
auto invoke_on_main(Fn&& fn) -> std::invoke_result_t<Fn&> {
    using Out = std::invoke_result_t<Fn&>;
    if (is_main_thread()) return fn();
    auto task = new std::packaged_task<Out()>(std::forward<Fn>(fn));
    auto future = task->get_future();
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::packaged_task<Out()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::packaged_task<Out()>*>(data); });
    return future.get();
}

// Posts fn to the main thread without waiting.
template <typename Fn>
void post_to_main(Fn&& fn) {
    auto task = new std::function<void()>(std::forward<Fn>(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace kestrune::gtk
