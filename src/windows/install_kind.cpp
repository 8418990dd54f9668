#include "windows/install_kind.hpp"

#include <fstream>

namespace kestrune::windows {

namespace {

std::string trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

std::optional<std::string> read_install_kind(const std::filesystem::path& folder) {
    std::ifstream in(folder / install_kind_file);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    line = trimmed(line);
    if (line.empty() || line.size() > 32) return std::nullopt;
    return line;
}

support::Status check_updatable_kind(const std::optional<std::string>& kind) {
    if (!kind)
        return support::fail(
            "this is a development build run from its build folder, with no \"install-kind\" file beside the program; "
            "install it with its setup program to get updates");
    if (*kind != kind_nsis)
        return support::fail("its install kind \"" + *kind + "\" is not one this version can update");
    return {};
}

}  // namespace kestrune::windows
