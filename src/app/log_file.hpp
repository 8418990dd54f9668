// One append to the log file, whole or not at all as far as the system allows,
// so that lines of concurrent threads and processes never mix. Per OS:
// log_file_posix.cpp and log_file_windows.cpp.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestrune::app {

// Appends bytes to file (created, readable by its owner only); failures are ignored.
void append_to_log_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace kestrune::app
