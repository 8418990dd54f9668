// Carrying a call to the thread that owns the windows, for both backends: a
// call made on that thread runs inline; a call from any other thread is
// posted and the caller waits for its result. Work that can no longer run
// (the loop has ended) answers with a failure text where the result can carry
// one, an empty value otherwise. The backend gives the test for its own
// thread and its way of posting.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

namespace kestrune::support {

namespace detail {

template <typename T>
struct is_expected : std::false_type {};
template <typename T, typename E>
struct is_expected<std::expected<T, E>> : std::true_type {};

template <typename Out>
Out ended_result(const char* ended_text) {
    if constexpr (is_expected<Out>::value)
        return std::unexpected(std::string(ended_text));
    else if constexpr (!std::is_void_v<Out>)
        return Out{};
}

}  // namespace detail

// `on_owner()` tells whether the caller is the owner thread;
// `post_or_drop(run, dropped)` hands `run` to it, or `dropped` when it ends
// first, and is false when it has already ended.
template <typename Fn, typename OnOwner, typename PostOrDrop>
auto invoke_on_owner(OnOwner on_owner, PostOrDrop post_or_drop, const char* ended_text, Fn&& fn)
    -> std::invoke_result_t<Fn&> {
    using Out = std::invoke_result_t<Fn&>;
    if (on_owner()) return fn();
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
        [promise, ended_text] {
            if constexpr (std::is_void_v<Out>) {
                (void)ended_text;  // a call with no result answers nothing
                promise->set_value();
            } else {
                promise->set_value(detail::ended_result<Out>(ended_text));
            }
        });
    if (!posted) return detail::ended_result<Out>(ended_text);
    return future.get();
}

}  // namespace kestrune::support
