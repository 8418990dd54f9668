#include "app/settings_file.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>

#include "app/app.hpp"
#include "app/log.hpp"
#include "support/random.hpp"
#include "support/text.hpp"

namespace kestrune::app {

namespace {

// Drawn once: no other process writing the same file picks it.
const std::string& process_suffix() {
    static const std::string suffix = [] {
        std::array<std::uint8_t, 6> bytes{};
        if (support::random_bytes(bytes)) return support::lower_hex(bytes);
        return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    return suffix;
}

}  // namespace

std::filesystem::path temporary_settings_path(const std::filesystem::path& path) {
    return path.string() + ".tmp" + process_suffix();
}

std::expected<std::string, ReadFailure> read_settings_text(const std::filesystem::path& path) {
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
        if (text.size() > settings_text_limit)
            return std::unexpected(
                ReadFailure{ReadProblem::Failed, "larger than " + std::to_string(settings_text_limit) + " bytes"});
    }
    if (in.bad()) return std::unexpected(ReadFailure{ReadProblem::Failed, "read error"});
    if (!support::is_valid_utf8(text)) return std::unexpected(ReadFailure{ReadProblem::Failed, "not valid UTF-8"});
    return text;
}

support::Status replace_settings_text(const std::filesystem::path& path, const std::string& text) {
    namespace fs = std::filesystem;
    const fs::path temporary = temporary_settings_path(path);
    std::error_code error;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return support::fail("cannot write " + temporary.string() + " (" + support::errno_text(errno) + ")");
        out << text;
        out.flush();
        if (!out) {
            out.close();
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

support::Result<std::optional<std::string>> read_prefs_text(App& app, const std::filesystem::path& path,
                                                            std::string_view area, std::string_view failure) {
    auto text = read_settings_text(path);
    if (text) return std::optional<std::string>(std::move(*text));
    if (text.error().problem == ReadProblem::Missing) return std::optional<std::string>();
    log_line(app, std::string(area) + ": could not read prefs (" + text.error().error + ")");
    return support::fail(std::string(failure));
}

support::Status write_prefs_text(App& app, const std::filesystem::path& path, const std::string& text,
                                 std::string_view area, std::string_view failure) {
    if (const auto written = replace_settings_text(path, text); !written) {
        log_line(app, std::string(area) + ": prefs write failed (" + written.error() + ")");
        return support::fail(std::string(failure));
    }
    return {};
}

std::optional<std::filesystem::path> settings_file_path(App& app, std::string_view name, bool create) {
    const auto dir = app.platform.config_dir();
    if (!dir) return std::nullopt;
    if (create) {
        std::error_code ignored;
        std::filesystem::create_directories(*dir, ignored);
    }
    return *dir / name;
}

}  // namespace kestrune::app
