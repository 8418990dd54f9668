#include <windows.h>

#include <process.h>

#include <cstring>

#include "support/thread.hpp"
#include "support/thread_windows.hpp"
#include "support/utf16_windows.hpp"

// In kernel32 since Windows 10 1607; mingw-w64's headers do not declare them.
extern "C" {
__declspec(dllimport) HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);
__declspec(dllimport) HRESULT WINAPI GetThreadDescription(HANDLE thread, PWSTR* description);
}

namespace kestrune::support {

namespace {

// Static initialisation runs on the process's main thread.
const DWORD main_thread_id = ::GetCurrentThreadId();

}  // namespace

void set_current_thread_name(const std::string& name) {
    (void)::SetThreadDescription(::GetCurrentThread(), utf8_to_wide(name.substr(0, 15)).c_str());
}

std::string current_thread_name() {
    if (::GetCurrentThreadId() == main_thread_id) return "main";
    wchar_t* description = nullptr;
    if (FAILED(::GetThreadDescription(::GetCurrentThread(), &description)) || description == nullptr) return "unnamed";
    std::string name = wide_to_utf8(description);
    ::LocalFree(description);
    // Threads inherit no name here; an empty one is a thread nobody named.
    return name.empty() ? "unnamed" : name;
}

bool executable_process_name(std::wstring_view path, char* out, std::size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    std::wstring_view name = path;
    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos) name.remove_prefix(slash + 1);
    if (name.size() > 4 && _wcsnicmp(name.data() + name.size() - 4, L".exe", 4) == 0) name.remove_suffix(4);
    // As ps shows it: at most 15 bytes, cut between characters.
    return wide_to_utf8_prefix(name, out, size < 16 ? size : 16) > 0;
}

bool process_name(char* out, std::size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    return executable_process_name(std::wstring_view(path, length), out, size);
}

support::Status run_with_stack(std::size_t stack_size, const std::function<void()>& body) {
    const auto start = [](void* raw) -> unsigned {
        (*static_cast<const std::function<void()>*>(raw))();
        return 0;
    };
    const auto handle =
        ::_beginthreadex(nullptr, static_cast<unsigned>(stack_size), start, const_cast<std::function<void()>*>(&body),
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) return support::fail("cannot start a thread");
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(handle), INFINITE);
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
    return {};
}

}  // namespace kestrune::support
