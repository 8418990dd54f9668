// Named threads. Every thread the program starts gets a name, so that the
// panic logger can say where a panic happened.
#pragma once

#include <functional>
#include <string>

#include "platform/types.hpp"

namespace kestrune::support {

using Spawner = std::function<platform::Status(const std::string& name, std::function<void()> body)>;

// Starts a detached thread named `name` (at most 15 bytes are kept).
platform::Status spawn_named(const std::string& name, std::function<void()> body);

// Names the calling thread.
void set_current_thread_name(const std::string& name);

// The calling thread's name, or "unnamed" when it has none.
std::string current_thread_name();

}  // namespace kestrune::support
