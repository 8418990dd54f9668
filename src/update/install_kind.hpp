// How a copy was installed: the one-line "install-kind" file in its install
// folder, written by whatever put it there ("portable", "deb", "nsis"). A copy
// without it is a development build run from its build folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrune::update {

inline constexpr const char* install_kind_file = "install-kind";

// The file's word: its first line without surrounding white space; nothing
// when the file is missing, empty or longer than a word can be.
std::optional<std::string> read_install_kind(const std::filesystem::path& folder);

}  // namespace kestrune::update
