// Named threads. Every thread the program starts gets a name, so that the
// panic logger can say where a panic happened.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "support/result.hpp"

namespace kestrune::support {

using Spawner = std::function<support::Status(const std::string& name, std::function<void()> body)>;

// Starts a detached thread named `name` (at most 15 bytes are kept).
// Per OS (thread_posix.cpp, thread_windows.cpp): everything below but this.
support::Status spawn_named(const std::string& name, std::function<void()> body);

// Runs body on a new thread with a stack of stack_size bytes and waits for it.
support::Status run_with_stack(std::size_t stack_size, const std::function<void()>& body);

// Names the calling thread.
void set_current_thread_name(const std::string& name);

// The calling thread's name: "main" on the process's main thread, "unnamed"
// for a thread that has none or only the process name it inherited.
std::string current_thread_name();

// The process's name (its main thread's, as ps shows it) into out, with at
// most size - 1 characters. Async-signal-safe. False when it cannot be read.
bool process_name(char* out, std::size_t size);

}  // namespace kestrune::support
