#include "support/thread.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/text.hpp"

namespace kestrune::support {

void set_current_thread_name(const std::string& name) {
    (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string current_thread_name() {
    // The main thread is never renamed (its name is the process's name, which
    // ps, top and the journal show); it is "main" here.
    if (::gettid() == ::getpid()) return "main";
    char buffer[32] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0 || buffer[0] == '\0') return "unnamed";
    // A thread nobody named carries the name it inherited: the process's.
    char process[32] = {};
    if (process_name(process, sizeof process) && std::strcmp(buffer, process) == 0) return "unnamed";
    return buffer;
}

bool process_name(char* out, std::size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t got = -1;
    do {
        got = ::read(fd, out, size - 1);
    } while (got < 0 && errno == EINTR);
    (void)::close(fd);
    if (got <= 0) return false;
    std::size_t length = static_cast<std::size_t>(got);
    if (out[length - 1] == '\n') --length;
    out[length] = '\0';
    return true;
}

support::Status run_with_stack(std::size_t stack_size, const std::function<void()>& body) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return support::fail("cannot start a thread");
    (void)pthread_attr_setstacksize(&attributes, stack_size);
    const auto start = [](void* raw) -> void* {
        (*static_cast<const std::function<void()>*>(raw))();
        return nullptr;
    };
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    if (error != 0) return support::fail("cannot start a thread: " + errno_text(error));
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace kestrune::support
