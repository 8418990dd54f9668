#include "update/install_kind.hpp"

#include <fstream>
#include <string_view>

namespace kestrune::update {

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

}  // namespace kestrune::update
