#include "app/panic.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/log.hpp"
#include "app/panic_signals.hpp"
#include "app/redact.hpp"
#include "support/text.hpp"
#include "support/thread.hpp"

namespace kestrune::app {

namespace {

// The panic hook is process-wide by nature: these are the only globals.
std::atomic<App*> panic_app{nullptr};
std::terminate_handler previous_terminate = nullptr;

void write_panic(std::string_view location, std::optional<std::string_view> message) {
    mark_panic_logged();
    if (App* app = panic_app.load())
        log_line(*app, panic_log_message(support::current_thread_name(), location, message));
}

std::string location_text(const std::source_location& where) {
    return std::string(where.file_name()) + ":" + std::to_string(where.line());
}

void terminate_logger() {
    std::string text;
    bool has_text = false;
    if (const auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            text = error.what();
            has_text = true;
        } catch (const std::string& error) {
            text = error;
            has_text = true;
        } catch (const char* error) {
            text = error != nullptr ? error : "";
            has_text = error != nullptr;
        } catch (...) {  // NOLINT(bugprone-empty-catch): an exception of another type has no text to show
        }
    }
    write_panic("<uncaught exception>:0", has_text ? std::optional<std::string_view>(text) : std::nullopt);
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

}  // namespace

std::string panic_log_message(std::string_view thread, std::string_view location,
                              std::optional<std::string_view> message) {
    const std::string masked = redact_panic_message(message.value_or("(no message)"));
    std::string line = "PANIC on thread '";
    line.append(thread.empty() ? std::string_view("unnamed") : thread);
    line += "' at ";
    line.append(location);
    line += ": ";
    line += support::first_code_points(masked, panic_message_limit);
    return line;
}

void install_panic_logger(App& app) {
    panic_app.store(&app);
    const std::terminate_handler previous = std::set_terminate(terminate_logger);
    if (previous != terminate_logger) previous_terminate = previous;
    if (const auto dir = app.platform.config_dir()) install_fatal_signal_logger(*dir / log_file_name);
}

void panic(std::string_view message, std::source_location where) {
    const std::string location = location_text(where);
    write_panic(location, message);
    // The usual report, as the default handling would print it.
    (void)std::fprintf(stderr, "thread '%s' panicked at %s:\n%.*s\n", support::current_thread_name().c_str(),
                       location.c_str(), static_cast<int>(message.size()), message.data());
    std::abort();
}

}  // namespace kestrune::app
