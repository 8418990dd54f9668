// Running platform work on the GTK main thread. A call made on the main
// thread runs inline; a call from a worker is posted to the main loop as an
// attached source and the worker waits for its result. Posted work only ever
// runs inside the main loop, on the main thread: before the loop runs it
// waits for it, and once the loop has ended it is failed with a text instead
// of being run. The main thread never waits for a worker.
#pragma once

#include <glib.h>

#include <functional>
#include <type_traits>

#include "support/owner_thread_call.hpp"

namespace kestrune::gtk {

// The failure of work posted once the main loop has ended (or still waiting then).
inline constexpr const char* loop_ended_text = "the program is ending: the main loop has stopped";

// Remembers the calling thread as the main thread; call once before the loop runs.
void mark_main_thread();
bool is_main_thread();

// Called on the main thread once the main loop has returned: work still
// waiting is failed, and later posts fail at once.
void mark_main_loop_ended();
bool main_loop_ended();

// Attaches `run` to the default main context, to run once on the main thread;
// `dropped` runs instead (on the ending thread) when the loop ends first.
// False, with neither called, when the loop has already ended.
bool post_or_drop(std::function<void()> run, std::function<void()> dropped);

// Runs fn on the main thread and returns its result.
template <typename Fn>
auto invoke_on_main(Fn&& fn) -> std::invoke_result_t<Fn&> {
    return support::invoke_on_owner(is_main_thread, post_or_drop, loop_ended_text, std::forward<Fn>(fn));
}

// Posts fn to the main thread without waiting; dropped once the loop has ended.
template <typename Fn>
void post_to_main(Fn&& fn) {
    (void)post_or_drop(std::function<void()>(std::forward<Fn>(fn)), [] {});
}

}  // namespace kestrune::gtk
