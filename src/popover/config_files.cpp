#include "popover/config_files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/log.hpp"
#include "support/libc.hpp"
#include "support/text.hpp"

namespace kestrune::popover {

std::expected<std::string, ReadFailure> read_text_file(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) return std::unexpected(ReadFailure{ReadProblem::Missing, {}});
    if (error) return std::unexpected(ReadFailure{ReadProblem::Failed, error.message()});
    if (fs::is_directory(status)) return std::unexpected(ReadFailure{ReadProblem::Failed, "it is a directory"});
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(ReadFailure{ReadProblem::Failed, support::errno_text(errno)});
    std::string text;
    char buffer[8192];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > config_text_limit)
            return std::unexpected(
                ReadFailure{ReadProblem::Failed, "larger than " + std::to_string(config_text_limit) + " bytes"});
    }
    if (in.bad()) return std::unexpected(ReadFailure{ReadProblem::Failed, "read error"});
    if (!support::is_valid_utf8(text)) return std::unexpected(ReadFailure{ReadProblem::Failed, "not valid UTF-8"});
    return text;
}

support::Status replace_text_file(const std::filesystem::path& path, const std::string& text) {
    namespace fs = std::filesystem;
    fs::path temporary = path;
    temporary += ".tmp" + std::to_string(support::process_id());
    std::error_code error;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return support::fail("cannot write " + temporary.string() + " (" + support::errno_text(errno) + ")");
        out << text;
        out.flush();
        if (!out) {
            fs::remove(temporary, error);
            return support::fail("cannot write " + temporary.string());
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        const std::string reason = error.message();
        fs::remove(temporary, error);
        return support::fail("cannot replace " + path.string() + " (" + reason + ")");
    }
    return {};
}

std::optional<std::string> read_config_text(app::App& app, const std::string& file_name) {
    const auto dir = app.platform.config_dir();
    if (!dir) return std::nullopt;
    auto text = read_text_file(*dir / file_name);
    if (text) return std::move(*text);
    if (text.error().problem == ReadProblem::Failed)
        app::log_line(app, "popover: could not read " + file_name + " (" + text.error().error + ")");
    return std::nullopt;
}

}  // namespace kestrune::popover
