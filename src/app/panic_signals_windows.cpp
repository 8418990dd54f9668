#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include "app/panic_signals.hpp"
#include "support/thread.hpp"

namespace kestrune::app {

namespace {

wchar_t log_path[4096] = {};
std::atomic<bool> panic_logged{false};

// The C runtime's signals that exist on Windows; a crash the runtime does not
// turn into one reaches the unhandled-exception filter.
constexpr int fatal_signals[] = {SIGSEGV, SIGILL, SIGFPE, SIGABRT};

const char* signal_name(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// The signal an exception code stands for, as the C runtime maps them.
int signal_of_exception(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT: return SIGSEGV;
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION: return SIGILL;
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_STACK_CHECK:
        case EXCEPTION_FLT_UNDERFLOW:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW: return SIGFPE;
        default: return 0;
    }
}

void append(char* buffer, std::size_t size, std::size_t* used, const char* text) {
    while (*text != '\0' && *used + 1 < size) buffer[(*used)++] = *text++;
}

void append_number(char* buffer, std::size_t size, std::size_t* used, long long value) {
    char digits[24];
    int count = 0;
    if (value < 0) value = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 23);
    while (count > 0 && *used + 1 < size) buffer[(*used)++] = digits[--count];
}

// Writes the line once, with no allocation beyond the thread's name.
void log_fatal(const char* what) {
    if (panic_logged.exchange(true) || log_path[0] == L'\0') return;
    const std::string thread = support::current_thread_name();
    char line[256];
    std::size_t used = 0;
    append(line, sizeof line, &used, "[");
    append_number(line, sizeof line, &used, static_cast<long long>(std::time(nullptr)));
    append(line, sizeof line, &used, "] PANIC on thread '");
    append(line, sizeof line, &used, thread.substr(0, 16).c_str());
    append(line, sizeof line, &used, "' at <signal>:0: fatal signal ");
    append(line, sizeof line, &used, what);
    line[used++] = '\n';
    const HANDLE handle =
        ::CreateFileW(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    (void)::WriteFile(handle, line, static_cast<DWORD>(used), &written, nullptr);
    (void)::CloseHandle(handle);
}

void on_fatal_signal(int signal) {
    log_fatal(signal_name(signal));
    // signal() reset the handler to the default: the default action runs now.
    (void)std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
    const int signal = info != nullptr ? signal_of_exception(info->ExceptionRecord->ExceptionCode) : 0;
    log_fatal(signal != 0 ? signal_name(signal) : "(exception)");
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void mark_panic_logged() { panic_logged.store(true); }

void install_fatal_signal_logger(const std::filesystem::path& log_file) {
    // The directory must exist before a crash: the handler can only open the file.
    std::error_code ignored;
    std::filesystem::create_directories(log_file.parent_path(), ignored);
    const std::wstring& path = log_file.native();
    if (path.size() >= sizeof log_path / sizeof log_path[0]) return;
    std::memcpy(log_path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    for (const int signal : fatal_signals) (void)std::signal(signal, on_fatal_signal);
    (void)::SetUnhandledExceptionFilter(on_unhandled_exception);
}

}  // namespace kestrune::app
