// One running instance per session: the named mutex and the hand-over of a second start.
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/utf16_windows.hpp"
#include "windows/second_start.hpp"
#include "windows/single_instance.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

// How long a second start looks for the running instance's window (it may
// still be starting: the mutex is taken before the window is made) and
// waits for it to take the arguments.
constexpr auto find_window_for = std::chrono::seconds(10);
constexpr UINT hand_over_timeout_ms = 10000;

HWND find_running_instance(const std::wstring& identifier) {
    const auto deadline = std::chrono::steady_clock::now() + find_window_for;
    for (;;) {
        if (HWND window = ::FindWindowExW(HWND_MESSAGE, nullptr, message_window_class, identifier.c_str()))
            return window;
        if (std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string working_directory() {
    std::error_code error;
    const auto path = std::filesystem::current_path(error);
    return error ? std::string() : support::wide_to_utf8(path.wstring());
}

support::Status hand_over(const std::string& identifier, const std::vector<std::string>& argv) {
    HWND running = find_running_instance(support::utf8_to_wide(identifier));
    if (running == nullptr)
        return support::fail("the running instance of Kestrune has no window to hand this start to");
    // The running instance may bring its window forward: this start, which
    // the user just made, gives it the right to.
    DWORD process = 0;
    ::GetWindowThreadProcessId(running, &process);
    if (process != 0) (void)::AllowSetForegroundWindow(process);

    const std::string payload = encode_second_start({argv, working_directory()});
    COPYDATASTRUCT copy{};
    copy.dwData = second_start_tag;
    copy.cbData = static_cast<DWORD>(payload.size());
    copy.lpData = const_cast<char*>(payload.data());
    DWORD_PTR answer = FALSE;
    if (::SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                              hand_over_timeout_ms, &answer) == 0)
        return support::fail("the running instance of Kestrune did not answer (" +
                             support::windows_error_text(::GetLastError()) + ")");
    if (answer != TRUE) return support::fail("the running instance of Kestrune refused this start's arguments");
    return {};
}

}  // namespace

support::Result<bool> WinPlatform::claim_single_instance() {
    bool wanted = false;
    for (const auto& facility : facilities_)
        if (facility.kind == platform::FacilityKind::SingleInstance) wanted = true;
    if (!wanted) return true;
    single_instance_ = std::make_unique<SingleInstance>();
    const std::wstring name = L"Local\\" + support::utf8_to_wide(config_.identifier);
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    const DWORD error = ::GetLastError();
    if (mutex == nullptr)
        return support::fail("the session's instance lock could not be taken (" + support::windows_error_text(error) +
                             ")");
    single_instance_->mutex.reset(mutex);
    if (error != ERROR_ALREADY_EXISTS) return true;
    if (auto handed = hand_over(config_.identifier, argv_); !handed) return support::fail(handed.error());
    return false;
}

void WinPlatform::release_single_instance() {
    if (single_instance_) single_instance_->mutex.reset();
}

std::optional<LRESULT> WinPlatform::single_instance_message(UINT message, WPARAM wparam, LPARAM lparam) {
    (void)wparam;
    if (message != WM_COPYDATA) return std::nullopt;
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (copy == nullptr || copy->dwData != second_start_tag) return FALSE;
    auto start = decode_second_start(
        std::string_view(static_cast<const char*>(copy->lpData), copy->lpData == nullptr ? 0 : copy->cbData));
    if (!start) {
        log("single instance: " + start.error());
        return FALSE;
    }
    // The hook runs after the answer, so that the second start ends at once.
    windows::post_to_main([this, start = std::move(*start)] {
        if (hooks_.second_instance) hooks_.second_instance(start.argv, start.cwd);
    });
    return TRUE;
}

}  // namespace kestrune::windows
