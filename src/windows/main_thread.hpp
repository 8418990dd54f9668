// Running platform work on the main thread, through the program's
// message-only window. A call made on the main thread runs inline; a call
// from a worker is posted to the window and the worker waits for its result.
// Posted work only ever runs inside the message loop, on the main thread:
// before the loop runs it waits in the queue, and once the loop has ended it
// is failed with a text instead of being run. The main thread never waits for
// a worker.
#pragma once

#include <windows.h>

#include <functional>
#include <type_traits>

#include "support/owner_thread_call.hpp"

namespace kestrune::windows {

// The failure of work posted once the message loop has ended (or still waiting then).
inline constexpr const char* loop_ended_text = "the program is ending: the message loop has stopped";

// The message the message-only window runs posted work on (its wParam names the work).
inline constexpr UINT run_posted_message = WM_APP + 1;

// Remembers the calling thread as the main thread and `window` as where work
// is posted; call once, on the main thread, before anything is posted.
void mark_main_thread(HWND window);
bool is_main_thread();

// Runs the posted work that `run_posted_message` names (main thread, from the window's procedure).
void run_posted(WPARAM id);

// Called on the main thread once the message loop has returned: work still
// waiting is failed, and later posts fail at once.
void mark_main_loop_ended();
bool main_loop_ended();

// Posts `run` to the main thread; `dropped` runs instead (on the ending
// thread) when the loop ends first. False, with neither called, when the loop
// has already ended or no window takes the post.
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

}  // namespace kestrune::windows
