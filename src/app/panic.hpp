// The panic logger: writes every unrecoverable error (an uncaught exception,
// a broken invariant reported through panic(), a fatal signal) into the log,
// with credential-like values masked, before the usual handling runs.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace kestrune::app {

inline constexpr std::size_t panic_message_limit = 300;

// The log message for one panic: "PANIC on thread '<thread>' at <location>: <masked message>".
std::string panic_log_message(std::string_view thread, std::string_view location,
                              std::optional<std::string_view> message);

// Installs the logger for the whole process; the previous terminate handler is
// kept and called after logging. The app must outlive the process's threads.
void install_panic_logger(App& app);

// Reports a broken invariant: logs it like any panic, prints the usual report
// to standard error and aborts.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace kestrune::app
