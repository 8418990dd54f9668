// Fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT; on Windows the C
// runtime's signals and unhandled exceptions) written to the log
// with async-signal-safe calls before the default action runs again.
#pragma once

#include <filesystem>

namespace kestrune::app {

void install_fatal_signal_logger(const std::filesystem::path& log_file);

// Tells the signal logger that the panic in progress was already logged, so
// the abort that follows it adds no second line.
void mark_panic_logged();

}  // namespace kestrune::app
