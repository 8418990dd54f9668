#include "app/panic_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "support/thread.hpp"

namespace kestrune::app {

namespace {

char log_path[4096] = {};
std::atomic<bool> panic_logged{false};

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

const char* signal_name(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// Appends text to buffer at *used, never past size - 1.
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

void on_fatal_signal(int signal) {
    const int saved_errno = errno;
    if (!panic_logged.exchange(true) && log_path[0] != '\0') {
        // Named as support::current_thread_name does, with async-signal-safe calls only.
        char thread[17] = {};
        char process[17] = {};
        if (::gettid() == ::getpid()) {
            std::strcpy(thread, "main");
        } else if (prctl(PR_GET_NAME, thread, 0, 0, 0) != 0 || thread[0] == '\0' ||
                   (support::process_name(process, sizeof process) && std::strcmp(thread, process) == 0)) {
            std::strcpy(thread, "unnamed");
        }
        char line[256];
        std::size_t used = 0;
        append(line, sizeof line, &used, "[");
        append_number(line, sizeof line, &used, static_cast<long long>(time(nullptr)));
        append(line, sizeof line, &used, "] PANIC on thread '");
        append(line, sizeof line, &used, thread);
        append(line, sizeof line, &used, "' at <signal>:0: fatal signal ");
        append(line, sizeof line, &used, signal_name(signal));
        line[used++] = '\n';
        const int fd = open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)!write(fd, line, used);
            close(fd);
        }
    }
    errno = saved_errno;
    // The handler was installed with SA_RESETHAND: the default action runs now.
    (void)raise(signal);
}

}  // namespace

void mark_panic_logged() { panic_logged.store(true); }

void install_fatal_signal_logger(const std::filesystem::path& log_file) {
    // The directory must exist before a signal arrives: the handler can only open the file.
    std::error_code ignored;
    std::filesystem::create_directories(log_file.parent_path(), ignored);
    const std::string path = log_file.string();
    if (path.size() >= sizeof log_path) return;
    std::memcpy(log_path, path.c_str(), path.size() + 1);
    struct sigaction action = {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatal_signals) (void)sigaction(signal, &action, nullptr);
}

}  // namespace kestrune::app
