// Running platform work on the main thread, through the program's
// message-only window. A call made on the main thread runs inline; a call
// from a worker is posted to the window and the worker waits for its result.
// Posted work only ever runs inside the message loop, on the main thread:
// before the loop runs it waits in the queue, and once the loop has ended it
// is failed with a text instead of being run. The main thread never waits for
// a worker.
#pragma once

#include <windows.h>

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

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

namespace detail {

template <typename T>
struct is_expected : std::false_type {};
template <typename T, typename E>
struct is_expected<std::expected<T, E>> : std::true_type {};

// What a call answers when the loop has ended: the failure text for results
// that can carry one, an empty value (false, no windows…) for the others.
template <typename Out>
Out loop_ended_result() {
    if constexpr (is_expected<Out>::value)
        return std::unexpected(std::string(loop_ended_text));
    else if constexpr (!std::is_void_v<Out>)
        return Out{};
}

}  // namespace detail

// Runs fn on the main thread and returns its result.
template <typename Fn>
auto invoke_on_main(Fn&& fn) -> std::invoke_result_t<Fn&> {
    using Out = std::invoke_result_t<Fn&>;
    if (is_main_thread()) return fn();
    auto promise = std::make_shared<std::promise<Out>>();
    auto future = promise->get_future();
    auto task = std::make_shared<std::decay_t<Fn>>(std::forward<Fn>(fn));
    const bool posted = post_or_drop(
        [promise, task] {
            if constexpr (std::is_void_v<Out>) {
                (*task)();
                promise->set_value();
            } else {
                promise->set_value((*task)());
            }
        },
        [promise] {
            if constexpr (std::is_void_v<Out>)
                promise->set_value();
            else
                promise->set_value(detail::loop_ended_result<Out>());
        });
    if (!posted) return detail::loop_ended_result<Out>();
    return future.get();
}

// Posts fn to the main thread without waiting; dropped once the loop has ended.
template <typename Fn>
void post_to_main(Fn&& fn) {
    (void)post_or_drop(std::function<void()>(std::forward<Fn>(fn)), [] {});
}

}  // namespace kestrune::windows
