#include "platform/gtk/main_thread.hpp"

#include <atomic>
#include <thread>

namespace kestrune::gtk {

namespace {
std::atomic<std::thread::id> main_thread_id{};
}

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool is_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

}  // namespace kestrune::gtk
