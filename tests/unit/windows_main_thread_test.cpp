// The Windows backend's hand-off to the main thread: a worker's call waits
// for the message loop and gets its answer; once the loop has ended, work
// still waiting and later calls fail with a text instead of running.
#include <gtest/gtest.h>

#include <thread>

#include "windows/handles.hpp"
#include "windows/main_thread.hpp"

namespace kestrune::windows {
namespace {

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_posted_message) {
        run_posted(wparam);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

TEST(WindowsMainThread, WorkerCallRunsInTheLoopAndAfterTheLoopFails) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"KestruneMainThreadTest";
    ASSERT_NE(::RegisterClassExW(&window_class), 0);
    UniqueWindow window(::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          window_class.hInstance, nullptr));
    ASSERT_TRUE(window);
    mark_main_thread(window.get());
    const DWORD main_id = ::GetCurrentThreadId();

    EXPECT_EQ(invoke_on_main([] { return 7; }), 7);  // inline on the main thread

    DWORD ran_on = 0;
    std::expected<int, std::string> answer;
    std::thread worker([&] {
        answer = invoke_on_main([&]() -> std::expected<int, std::string> {
            ran_on = ::GetCurrentThreadId();
            ::PostQuitMessage(0);
            return 42;
        });
    });
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    worker.join();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 42);
    EXPECT_EQ(ran_on, main_id);

    mark_main_loop_ended();
    std::expected<int, std::string> late;
    std::thread late_worker([&] { late = invoke_on_main([]() -> std::expected<int, std::string> { return 1; }); });
    late_worker.join();
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error(), loop_ended_text);
}

}  // namespace
}  // namespace kestrune::windows
